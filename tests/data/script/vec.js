function run() {
  var acc = { x: 0, y: 0, z: 0 };
  for (var i = 0; i < 1000000; i++) {
    acc.x = acc.x + i * 0.5;
    acc.y = acc.y - (i % 7);
    acc.z = (acc.x + acc.y) * 0.25;
  }
  return acc.z;
}
function objects() {
  var list = [];
  for (var i = 0; i < 100000; i++) { list[i] = { a: i, b: i * 2 }; }
  return list.length;
}

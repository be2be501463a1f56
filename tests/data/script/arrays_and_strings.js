function initialize() {
  var a = [3, 1, 2];
  a[10] = 'x';
  a.length = 5;
  var b = a.concat([7, [8, 9]], 'y').slice(1, -1);
  b.splice(1, 2, 'p', 'q');
  b.reverse();
  var s = '';
  for (var i = 0; i < 2000; i++) { s += b.sort().join('-'); var o = {k: s, n: i, list: [i, s]}; }
  var c = [a]; a[0] = c;
  return s.length + c.join() + parseInt('12px') + parseFloat('1.5e1') + isNaN('z') + (1e300 | 0) + ('a' < 'b') + (+'3');
}

// Event handlers of a Script node, the kind of script the engine runs.
var count = 0;
var names = ['a', 'b'];
function initialize() { count = 0; }
function set_value(v, t) {
  count++;
  switch (count % 3) {
    case 0: output = v * 2; break;
    case 1:
    case 2: output = v + t; break;
    default: output = 0;
  }
  for (var k in names) { if (names[k] == 'b') continue; }
  while (count > 100) { count -= 100; }
  return count > 1 ? 'many' : "one\t" + (0x1F & 7) + (1 << 3) + (-1 >>> 28);
}
/* block
   comment */
function later() { return helper(1, 2) || {x: 1, y: [1, 2]}.x; }
function helper(a, b) { do { a += b; } while (a < 10); return a === 10; }

# The left box is at pixel 35 120 (world -2 0 0), 62.5 pixels a unit.
where -2 0 0
click 35 120
current
# With the grid snapping at 0.5, a drag of 80 pixels right (1.28) lands on
# x = -0.5: the box is found there and no longer at its press place.
grid 0.5 snap
drag 35 120 115 120 4
where -0.5 0 0
pick 129 120
pick 35 120
# Ctrl at the release leaves the box and moves a copy, which becomes current.
grid 1
count Box
drag 129 120 129 58 4 ctrl
count Box
pick 129 120
pick 129 58
current
pane 35540
widget on
pane 35540

# The prism's cross section in its editor window. The classic reader keeps
# crossSection pairs as (x, -y): the editor shows and edits them so.
section Prism
points
# A curve of more than one point opens in Move mode, fitted to the window.
state 32789
camera
move 160 120
status
# With the grid snapping at 0.5, the point at (1, -1) dragged to about
# (2, -1) lands there exactly.
grid 0.5 snap
where 1 -1 0
where 2 -1 0
drag 213 173 267 175 4
points
# Apply puts the curve into the Extrusion; the export writes it back as
# (x, y): the corner (2, 1).
state 32794
command 32794
view3d
current
export prism_out.x3d
save prism_applied.zvw
# Opening the editor again finds the same window with the same curve.
section Prism
points
# The curve's ends coincide: it cannot be closed again.
command 32791
points
# Auto CCW: the imported section keeps its orientation; the switch turns
# the automatic counter-clockwise order on.
state 33221
command 33221
state 33221
# A click with the Extrusion tool (15) makes an extrusion there and opens
# its editor in Add at End mode, without points.
view3d
tool 15
click 60 60
current
section Extrusion1
state 32793
points
# The first two go to the end; the third, nearer the first point, to the
# front.
click 100 100
click 200 100
click 110 50
points

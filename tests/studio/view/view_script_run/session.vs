# The left box is at pixel 35 120, the sphere at 285 120, the gap at 160 120.
where -2 0 0
pick 35 120
pick 160 120
# A press shows what a release does; a release within 6 pixels selects.
press 35 120
status
mode
release 40 120
current
# With the box current, 7 pixels of movement start a drag.
press 35 120
move 42 120
mode
status
release 42 120
mode
# A click beside every shape clears the selection.
click 160 120
current
# Hovering previews; the cursor leaving the window ends the preview.
hover 285 120
hover 160 120
hover 285 120
leave
# Create Box places one box at the click; the next click selects.
count Box
tool 11
toolmode
click 160 60
toolmode
count Box
current
click 35 120
current
# A click in the title bar.
press 100 5
mode
release 100 5
# F7 held pans, F8 held rotates; with Shift nothing.
keydown F7
toolmode
keyup F7
toolmode
keydown shift
keydown F8
toolmode
keyup F8
keyup shift
caption
# The title bar's menu names the viewpoints; binding one names it in the
# caption, choosing it again unbinds.
menu 100 5
command 35001
caption
state 35001
command 35001
state 35001
menu 100 120

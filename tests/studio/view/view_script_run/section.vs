section Prism
points
where 1 1 0
where 1 -1 0
where 2 -1 0
camera
state 32794
state 32789
state 33221

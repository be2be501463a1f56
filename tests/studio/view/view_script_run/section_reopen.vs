# The world saved after Apply, opened again: the section keeps the moved
# corner.
section Prism
points

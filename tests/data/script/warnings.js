x = ((((((1))))));
while (false) { y(); }
with (a) { }

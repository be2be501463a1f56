function f() { return "unterminated; }

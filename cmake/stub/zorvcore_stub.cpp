// The engine library is made of its subsystem object libraries; this file only gives the target a source.

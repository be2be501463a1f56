// Marks the classes and functions that libzorvcore.so exports to its host and
// to the device library. The library is built with default visibility, so this
// only keeps the interface exported should hidden visibility ever be turned on.
#pragma once

#define KVO_API __attribute__((visibility("default")))

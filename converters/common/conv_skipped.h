// The elements of a document that a converter recognises but does not
// convert, counted by name, for the driver's warnings and for the reason
// of a document that gives nothing to convert.
#pragma once

#include <string>
#include <vector>

class CConvSkipped {
 public:
  struct SEntry {
    std::string element;
    int count = 0;
  };

  void Count(const std::string& element);
  void Clear() { m_entries.clear(); }
  bool Empty() const { return m_entries.empty(); }
  // In the order of their first appearance.
  const std::vector<SEntry>& Entries() const { return m_entries; }

  // "12 polylist elements are not converted" (one element: "element is").
  static std::string Phrase(const SEntry& entry);
  // Every kind in one phrase: "12 polylist and 3 tristrips elements are not converted".
  std::string Summary() const;

 private:
  std::vector<SEntry> m_entries;
};

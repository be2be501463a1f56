/*
 * Tallies element names in a list searched from the front, which keeps their first-seen order, and
 * words the counts as phrases.
 */
#include "converters/common/conv_skipped.h"

void CConvSkipped::Count(const std::string& element) {
  for (SEntry& entry : m_entries) {
    if (entry.element == element) {
      ++entry.count;
      return;
    }
  }
  m_entries.push_back({element, 1});
}

std::string CConvSkipped::Phrase(const SEntry& entry) {
  return std::to_string(entry.count) + " " + entry.element + (entry.count == 1 ? " element is" : " elements are") +
         " not converted";
}

std::string CConvSkipped::Summary() const {
  std::string kinds;
  int total = 0;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    // Only the last kind is joined by "and": three kinds read "2 a, 1 b and 4 c".
    if (i > 0) kinds += i + 1 == m_entries.size() ? " and " : ", ";
    kinds += std::to_string(m_entries[i].count) + " " + m_entries[i].element;
    total += m_entries[i].count;
  }
  return kinds + (total == 1 ? " element is" : " elements are") + " not converted";
}

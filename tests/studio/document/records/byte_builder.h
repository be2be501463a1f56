// Builds world-file bytes by hand, field by field, in the archive's encoding
// (little-endian numbers, length-prefixed texts, class tags and counts), so
// that tests of older layouts do not depend on the records' own code.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class ByteBuilder {
 public:
  ByteBuilder& I(std::int32_t v) { return Raw(&v, 4); }
  ByteBuilder& Ints(std::initializer_list<std::int32_t> vs) {
    for (std::int32_t v : vs) I(v);
    return *this;
  }
  ByteBuilder& W(std::uint16_t v) { return Raw(&v, 2); }
  ByteBuilder& B(std::uint8_t v) { return Raw(&v, 1); }
  ByteBuilder& D(double v) { return Raw(&v, 8); }
  ByteBuilder& Ds(std::initializer_list<double> vs) {
    for (double v : vs) D(v);
    return *this;
  }
  ByteBuilder& F(float v) { return Raw(&v, 4); }
  // A text shorter than 255 bytes: one length byte, then the characters.
  ByteBuilder& S(const std::string& text) {
    B(static_cast<std::uint8_t>(text.size()));
    return Raw(text.data(), text.size());
  }
  // An object list's element count below 0xFFFF.
  ByteBuilder& Count(std::uint16_t n) { return W(n); }
  ByteBuilder& Null() { return W(0); }
  // The tag of an object of the class: the class's name and schema 1 the
  // first time, a class reference afterwards. Every new class and every
  // object takes the next index of the archive's map.
  ByteBuilder& Object(const std::string& className) {
    auto it = classes_.find(className);
    if (it == classes_.end()) {
      W(0xFFFF).W(1).W(static_cast<std::uint16_t>(className.size()));
      Raw(className.data(), className.size());
      classes_[className] = ++next_;
    } else {
      W(static_cast<std::uint16_t>(0x8000 | it->second));
    }
    ++next_;
    return *this;
  }
  ByteBuilder& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
    return *this;
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::map<std::string, std::uint32_t> classes_;
  std::uint32_t next_ = 0;
};

// The node base's record at a file version (no IS bindings, metadata or USE
// target): kind, DEF name, flags or hidden word, the old comment text, the
// container field, the three presence flags, the serial number, the second
// flag word and the export name, each only where the version holds it.
inline ByteBuilder& NodeBase(ByteBuilder& b, int version, std::int32_t kind, const std::string& name,
                             std::int32_t serial = 0) {
  b.I(kind).S(name);
  b.I(0);  // flags (or the hidden word of older files)
  if (version > 44) b.S("");
  if (version >= 90 && version <= 103) b.I(0);
  if (version > 103) b.S("");
  if (version > 104) b.I(0);
  if (version > 108) b.I(0);
  if (version > 113) b.I(0);
  if (version > 115) b.I(serial);
  if (version > 119) b.I(0);
  if (version > 125) b.S("");
  return b;
}

// An embedded generic node's record in place: type name, text, flag word,
// no fields, then its node base.
inline ByteBuilder& EmbeddedGeneric(ByteBuilder& b, int version, const std::string& type) {
  b.S(type);
  if (version <= 103) b.S("");
  b.S("");
  if (version > 118) b.I(0);
  b.Count(0);
  return NodeBase(b, version, 28, "");
}

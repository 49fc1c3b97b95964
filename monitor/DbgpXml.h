// The XML of DBGp's packets: a small tree of elements with attributes and
// text, written out as the protocol frames it (the length, a NUL, the XML
// declaration and the document, a NUL). Attribute values are escaped as
// Xdebug escapes them; text goes as CDATA (split where it holds "]]>").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::dbgp {

class XmlNode {
 public:
  explicit XmlNode(std::string name) : name_(std::move(name)) {}

  XmlNode& attr(std::string_view name, std::string_view value);
  XmlNode& attr(std::string_view name, std::int64_t value);
  XmlNode& attr(std::string_view name, const char* value) { return attr(name, std::string_view(value)); }
  // The element's text, written as CDATA.
  XmlNode& text(std::string_view text);
  // Adds a child element and returns it.
  XmlNode& child(std::string name);
  XmlNode& adopt(XmlNode node);

  const std::string& name() const { return name_; }
  const std::string* attribute(std::string_view name) const;
  std::size_t childCount() const { return children_.size(); }

  // The element as XML text.
  void write(std::string& out) const;

 private:
  std::string name_;
  std::vector<std::pair<std::string, std::string>> attributes_;
  std::string text_;
  bool hasText_ = false;
  std::vector<XmlNode> children_;
};

// An attribute value escaped: & < > " ' and the line feed, carriage return
// and NUL as character references.
std::string escapeAttribute(std::string_view value);

// A whole packet: "<length>\0<?xml ...?>\n<root .../>\0".
std::string packet(const XmlNode& root);

}  // namespace vantrel::dbgp

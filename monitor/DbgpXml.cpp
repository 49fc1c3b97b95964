#include "DbgpXml.h"

namespace vantrel::dbgp {

namespace {
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";
}  // namespace

std::string escapeAttribute(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\0': out += "&#0;"; break;
      default: out += c;
    }
  }
  return out;
}

XmlNode& XmlNode::attr(std::string_view name, std::string_view value) {
  for (auto& [n, v] : attributes_) {
    if (n == name) {
      v = std::string(value);
      return *this;
    }
  }
  attributes_.emplace_back(std::string(name), std::string(value));
  return *this;
}

XmlNode& XmlNode::attr(std::string_view name, std::int64_t value) {
  return attr(name, std::to_string(value));
}

XmlNode& XmlNode::text(std::string_view text) {
  text_ = std::string(text);
  hasText_ = true;
  return *this;
}

XmlNode& XmlNode::child(std::string name) {
  children_.emplace_back(std::move(name));
  return children_.back();
}

XmlNode& XmlNode::adopt(XmlNode node) {
  children_.push_back(std::move(node));
  return children_.back();
}

const std::string* XmlNode::attribute(std::string_view name) const {
  for (const auto& [n, v] : attributes_) {
    if (n == name) return &v;
  }
  return nullptr;
}

void XmlNode::write(std::string& out) const {
  out += '<';
  out += name_;
  for (const auto& [n, v] : attributes_) {
    out += ' ';
    out += n;
    out += "=\"";
    out += escapeAttribute(v);
    out += '"';
  }
  out += '>';
  if (hasText_) {
    out += "<![CDATA[";
    std::string_view rest = text_;
    for (std::size_t end; (end = rest.find("]]>")) != std::string_view::npos; rest.remove_prefix(end + 2)) {
      out += rest.substr(0, end + 2);
      out += "]]><![CDATA[";
    }
    out += rest;
    out += "]]>";
  }
  for (const XmlNode& c : children_) c.write(out);
  out += "</";
  out += name_;
  out += '>';
}

std::string packet(const XmlNode& root) {
  std::string xml(kDeclaration);
  root.write(xml);
  std::string out = std::to_string(xml.size());
  out += '\0';
  out += xml;
  out += '\0';
  return out;
}

}  // namespace vantrel::dbgp

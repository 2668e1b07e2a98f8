// Test support: pages and charts read back with libxml2, as XML (strict:
// any error fails) or with its HTML parser (lenient, as a browser reads).
#pragma once

#include <memory>
#include <string>
#include <vector>

class MarkupDoc {
public:
    // Strict XML: a document only when well-formed, with no error at all.
    static MarkupDoc Xml(const std::string& text);
    // The HTML parser; its complaints about elements it does not know (svg,
    // main, ...) are kept in errors() but do not fail it.
    static MarkupDoc Html(const std::string& text);

    bool ok() const { return doc_ != nullptr; }
    const std::string& errors() const { return errors_; }
    // The string value of every node `xpath` selects; "svg:" names the SVG
    // namespace.
    std::vector<std::string> Texts(const std::string& xpath) const;
    size_t Count(const std::string& xpath) const;
    // The names of every element, in document order.
    std::vector<std::string> ElementNames() const;

private:
    std::shared_ptr<void> doc_;
    std::string errors_;
};

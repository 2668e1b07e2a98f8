/*
 * Parses text with libxml2 into a MarkupDoc and answers XPath questions about it. Parser messages
 * collect in errors_ while an ErrorSink is in scope. The tree sits in a shared pointer, so copies
 * of a MarkupDoc use one tree, freed with the last of them. Texts, Count and ElementNames go
 * through Select, which visits nothing when there is no document.
 */
#include "tests/support/markup.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace {

void Collect(void* sink, xmlErrorPtr error) {
    auto* text = static_cast<std::string*>(sink);
    *text += "line " + std::to_string(error->line) + ": " + (error->message ? error->message : "?");
    if (!text->empty() && text->back() != '\n') *text += '\n';
}

// Messages go to the string for the time of one parse.
class ErrorSink {
public:
    explicit ErrorSink(std::string* text) { xmlSetStructuredErrorFunc(text, Collect); }
    // Clears the handler instead of restoring an earlier one, so two sinks must not be nested.
    ~ErrorSink() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
    ErrorSink(const ErrorSink&) = delete;
    ErrorSink& operator=(const ErrorSink&) = delete;
};

// The void pointer keeps libxml2 types out of the header; the deleter remembers how to free the
// tree.
std::shared_ptr<void> Own(xmlDocPtr doc) {
    if (!doc) return nullptr;
    return std::shared_ptr<void>(doc, [](void* d) { xmlFreeDoc(static_cast<xmlDocPtr>(d)); });
}

template <class Each>
void Select(const std::shared_ptr<void>& doc, const std::string& xpath, Each each) {
    if (!doc) return;
    xmlXPathContextPtr ctx = xmlXPathNewContext(static_cast<xmlDocPtr>(doc.get()));
    // In XPath an unprefixed name matches only elements without a namespace, so SVG elements need
    // this prefix.
    xmlXPathRegisterNs(ctx, BAD_CAST "svg", BAD_CAST "http://www.w3.org/2000/svg");
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx);
    // An expression such as count(//a) yields a number and no node set.
    if (result && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) each(result->nodesetval->nodeTab[i]);
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
}

}  // namespace

MarkupDoc MarkupDoc::Xml(const std::string& text) {
    MarkupDoc d;
    xmlDocPtr doc;
    {
        ErrorSink sink(&d.errors_);
        doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "page.xml", nullptr,
                            XML_PARSE_NONET);
    }
    // libxml2 can return a tree despite an error, for instance an undeclared namespace prefix;
    // such a tree is dropped here.
    if (doc && !d.errors_.empty()) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    d.doc_ = Own(doc);
    return d;
}

MarkupDoc MarkupDoc::Html(const std::string& text) {
    MarkupDoc d;
    ErrorSink sink(&d.errors_);
    d.doc_ = Own(htmlReadMemory(text.data(), static_cast<int>(text.size()), "page.html", "UTF-8",
                                HTML_PARSE_NONET));
    return d;
}

std::vector<std::string> MarkupDoc::Texts(const std::string& xpath) const {
    std::vector<std::string> out;
    Select(doc_, xpath, [&](xmlNodePtr node) {
        // The content is a fresh copy that must be freed. Null becomes an empty string, so there
        // is one entry per node.
        xmlChar* content = xmlNodeGetContent(node);
        out.emplace_back(content ? reinterpret_cast<const char*>(content) : "");
        xmlFree(content);
    });
    return out;
}

size_t MarkupDoc::Count(const std::string& xpath) const {
    size_t n = 0;
    Select(doc_, xpath, [&](xmlNodePtr) { ++n; });
    return n;
}

std::vector<std::string> MarkupDoc::ElementNames() const {
    std::vector<std::string> out;
    Select(doc_, "//*",
           [&](xmlNodePtr node) { out.emplace_back(reinterpret_cast<const char*>(node->name)); });
    return out;
}

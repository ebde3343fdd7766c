// The plain reader must never take on a document that is not well-formed or
// that needs more than it knows: each such document is declined, for expat
// to judge. What it does read is checked against the toolkit in
// test_CopyResponseXml.cpp; here, the events themselves.
#include <string>

#include <gtest/gtest.h>

#include "Common/XmlPlainReader.h"

namespace {

// The events as one line of text; stops at the element named "stop".
class Transcript final : public XmlPlainHandler {
public:
    std::string text;

    void OnDeclaration(std::string_view version, std::string_view encoding) override
    {
        text += "decl(" + std::string(version) + "," + std::string(encoding) + ")";
    }
    bool OnStart(std::string_view name, const std::vector<XmlAttribute>& attributes) override
    {
        text += "<" + std::string(name);
        for (const XmlAttribute& a : attributes)
            text += " " + std::string(a.name) + "=[" + std::string(a.value) + "]";
        text += ">";
        return name != "stop";
    }
    bool OnEnd(std::string_view name) override
    {
        text += "</" + std::string(name) + ">";
        return true;
    }
    bool OnText(std::string_view t) override
    {
        text += "{" + std::string(t) + "}";
        return true;
    }
};

} // namespace

TEST(XmlPlainReader, ReadsWhatTheServiceWrites)
{
    const struct {
        std::string doc, events;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<IntuitResponse xmlns=\"http://schema.intuit.com/finance/v3\">\n\t<QueryResponse maxResults=\"2\">"
         "<Item><Name>Caf\xC3\xA9 &amp; Bar</Name><Taxable>true</Taxable><Ref /></Item></QueryResponse>"
         "</IntuitResponse>\n",
         "decl(1.0,UTF-8)<IntuitResponse xmlns=[http://schema.intuit.com/finance/v3]>{\n\t}"
         "<QueryResponse maxResults=[2]><Item><Name>{Caf\xC3\xA9 & Bar}</Name><Taxable>{true}</Taxable>"
         "<Ref></Ref></Item></QueryResponse></IntuitResponse>"},
        // A byte order mark, single quotes, no encoding; an empty root.
        {"\xEF\xBB\xBF<?xml version='1.0'?><a/>", "decl(1.0,)<a></a>"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<a></a >\r\n", "decl(1.0,utf-8)<a></a>"},
        // Line ends become line feeds in text; literal white space in a value
        // becomes a space, white space from a reference stays.
        {"<a>1\r\n2\r3\n&#13;</a>", "<a>{1\n2\n3\n\r}</a>"},
        {"<a x = \"1\t2\r\n3\n4&#9;&#xA;&#13;5\" y='\"&lt;&gt;&apos;&quot;'/>",
         "<a x=[1 2 3 4\t\n\r5] y=[\"<>'\"]></a>"},
        // Every size of UTF-8, by reference and as it is; ']' and '>' alone.
        {"<a>&#65;&#xe9;&#x6771;&#x1F600;\xF0\x9F\x98\x80]>]]</a>",
         "<a>{A\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80\xF0\x9F\x98\x80]>]]}</a>"},
        {"<ns:a x-y.z_0=\"\"><b>t</b>u<c/></ns:a>", "<ns:a x-y.z_0=[]><b>{t}</b>{u}<c></c></ns:a>"},
    };
    for (const auto& c : cases) {
        Transcript transcript;
        EXPECT_EQ(ReadPlainXml(c.doc, transcript), XmlPlainResult::Read) << c.doc;
        EXPECT_EQ(transcript.text, c.events) << c.doc;
    }
}

TEST(XmlPlainReader, DeclinesWhatItDoesNotKnowAndWhatIsNotWellFormed)
{
    const std::string cases[] = {
        // Not well-formed.
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a></ab>",
        "<ab></a>",
        "<a/><b/>",
        "<a/>x",
        "x<a/>",
        "<a x=\"1\" x=\"2\"/>",
        "<a x=\"1\"y=\"2\"/>",
        "<a x=1/>",
        "<a x=\"<\"/>",
        "<a x=\"1/>",
        "<a>]]></a>",
        "<a>&bogus;</a>",
        "<a>&amp</a>",
        "<a>&#;</a>",
        "<a>&#x;</a>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a>&#xFFFE;</a>",
        "<a>&#x110000;</a>",
        "<a>&#99999999999;</a>",
        "<a>&#X41;</a>",
        "<a>\x01</a>",
        "<a>\x7F</a>",
        "<a x=\"\x0B\"/>",
        "<a>\xC0\x80</a>",
        "<a>\xE0\x80\x80</a>",
        "<a>\xED\xA0\x80</a>",
        "<a>\xEF\xBF\xBF</a>",
        "<a>\xF4\x90\x80\x80</a>",
        "<a>\xC3</a>",
        "<a>\xE6\x9D</a>",
        "<a>\xFF</a>",
        "<a></a",
        "<a x=\"1\"",
        "< a/>",
        "<1a/>",
        "<a b/>",
        "<a/ >",
        // Well-formed, but left to expat.
        "<!--c--><a/>",
        "<a><!--c--></a>",
        "<a><![CDATA[x]]></a>",
        "<a><?pi x?></a>",
        "<?pi x?><a/>",
        "<a/><?pi?>",
        "<!DOCTYPE a><a/>",
        "<Caf\xC3\xA9/>",
        "<a \xC3\xA9=\"1\"/>",
        "<:a/>",
        "<a>&#x0000000000041;</a>",
        "<?xml version=\"1.1\"?><a/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
        "<?xml version = \"1.0\"?><a/>",
        "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>",
        " <?xml version=\"1.0\"?><a/>",
        "<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>",
        "<?xml-stylesheet href=\"s\"?><a/>",
        std::string("<a>\0</a>", 8),
        std::string("\xFE\xFF\0<\0a\0/\0>", 10),
    };
    for (const std::string& doc : cases) {
        Transcript transcript;
        EXPECT_EQ(ReadPlainXml(doc, transcript), XmlPlainResult::Declined) << doc;
    }
}

TEST(XmlPlainReader, AHandlerStopsTheReading)
{
    Transcript transcript;
    EXPECT_EQ(ReadPlainXml("<a><b/><stop><c/></stop></a>", transcript), XmlPlainResult::Stopped);
    EXPECT_EQ(transcript.text, "<a><b></b><stop>");
}

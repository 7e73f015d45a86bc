/*
 * Pins down the saved state in both directions: the exact bytes a save produces, and what a load
 * makes of good, odd and refused blocks. The SavedBlock tests set parameters and gain, save, and
 * compare the result with literal bytes or with a second instance. The loading tests go the other
 * way, from handwritten XML through loadText or loadBlock to the parameter values and rideGainDb.
 * Refusals are checked on a fixture already filled with unusual values, where any trace of a
 * refused block would show. Expected texts are literal, so a change of format, child order or
 * default value breaks them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "helpers/Parameters.h"
#include "state/StateFixtures.h"

using namespace statetest;
using plimvare::test::setPlainValue;

namespace
{
// Ends in a space because the XML is saved on a single line, where a line break would otherwise
// follow. It accounts for 39 of the characters counted below.
const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// Returns the number as written, without parsing it, so that its spelling can be compared. The 8
// skips gainDb=" including the opening quote; for gainDb="-3.25" the result is -3.25. The
// attribute must be present, and the first one found is used.
std::string gainTextOf (const std::string& text)
{
    const auto start = text.find ("gainDb=\"") + 8;
    return text.substr (start, text.find ('"', start) - start);
}

// A state unlike a fresh one, so that a refused block is seen to change nothing.
struct LoadedProcessor : ::testing::Test
{
    void SetUp() override
    {
        // The unknown attribute and the unknown child are there so that the tree comparison covers
        // more than the parameters. The values of min and range differ from their defaults of -24
        // and 12, so a reset would be noticed as well.
        loadText (processor, "<Plimvare keep=\"me\" gainDb=\"5.5\"><PARAM id=\"min\" value=\"-30.0\"/>"
                             "<PARAM id=\"range\" value=\"20.0\"/><EXTRA/></Plimvare>");
        // A fatal failure in SetUp keeps the test body from running, so the refusal tests do not
        // start from a state that was never loaded.
        ASSERT_EQ (processor.rideGainDb.load(), 5.5);
        ASSERT_EQ (valueOf (processor, "min"), -30.0f);
        before = saveState (processor);
        // Taken after the save, so anything that saving itself writes into the tree is already
        // included and cannot look like a change later.
        treeBefore = processor.apvts.state.toXmlString();
    }

    // Looks at the state from three sides: the live values, the live tree and the bytes a save
    // would give. A load that replaced the tree but not the values, or the reverse, would be
    // caught.
    void expectUnchanged (const char* what)
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (processor.rideGainDb.load(), 5.5);
        EXPECT_EQ (valueOf (processor, "min"), -30.0f);
        EXPECT_EQ (valueOf (processor, "range"), 20.0f);
        EXPECT_EQ (processor.apvts.state.toXmlString(), treeBefore);
        EXPECT_TRUE (saveState (processor) == before);
    }

    // Each test gets a new fixture, but the rows within one test share this instance, so a row
    // that did change the state would make the later ones fail too.
    PlimvareProcessor processor;
    juce::MemoryBlock before;
    juce::String treeBefore;
};

std::string repeat (const std::string& part, int count)
{
    std::string text;

    for (int i = 0; i < count; ++i)
        text += part;

    return text;
}

// A root and levels - 1 elements inside it.
std::string nested (int levels, const std::string& open, const std::string& close)
{
    // The gain of 3.0 differs from the fixture's 5.5 and from a fresh 0.0, so a text that loads
    // can be told from one that is refused. nested (3, "<a>", "</a>") gives the root with two a
    // elements, one inside the other; an empty close leaves the inner elements open.
    return "<Plimvare gainDb=\"3.0\">" + repeat (open, levels - 1) + repeat (close, levels - 1) + "</Plimvare>";
}
} // namespace

TEST (SavedBlock, FreshInstanceByteForByte)
{
    PlimvareProcessor processor;
    // The parameter children come in alphabetical order of their ids, and whole numbers are
    // written with one decimal.
    const std::string text = header
        + "<Plimvare gainDb=\"0.0\"><PARAM id=\"hold\" value=\"-50.0\"/><PARAM id=\"max\" value=\"-14.0\"/>"
          "<PARAM id=\"min\" value=\"-24.0\"/><PARAM id=\"range\" value=\"12.0\"/><PARAM id=\"reset\" value=\"0.0\"/>"
          "<PARAM id=\"speed\" value=\"3.0\"/><PARAM id=\"window\" value=\"400.0\"/></Plimvare>";

    const auto block = saveState (processor);
    // 8 bytes of magic and length, 295 of text and 1 terminator. It is fatal because the checks
    // below read up to byte 303.
    ASSERT_EQ (block.getSize(), 304u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length field is little-endian: 0x27 + 0x01 * 256 = 295. It counts the text only, not the
    // terminator.
    EXPECT_EQ (bytes[4], 0x27);
    EXPECT_EQ (bytes[5], 0x01);
    EXPECT_EQ (bytes[6], 0x00);
    EXPECT_EQ (bytes[7], 0x00);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes) + 8, 295), text);
    EXPECT_EQ (bytes[303], 0);
}

TEST (SavedBlock, ChangedValuesByteForByte)
{
    PlimvareProcessor processor;
    setPlainValue (processor, "min", -60.0f);
    setPlainValue (processor, "max", 0.0f);
    // 0.2 has no exact float form. Widened to double for writing, it becomes the
    // 0.2000000029802322 expected below.
    setPlainValue (processor, "speed", 0.2f);
    setPlainValue (processor, "range", 6.5f);
    setPlainValue (processor, "hold", -62.5f);
    setPlainValue (processor, "window", 1234.0f);
    setPlainValue (processor, "reset", 1.0f);
    processor.rideGainDb.store (-3.25);

    const auto block = saveState (processor);
    // The longer numbers make the text 310 characters, which is 0x0136 in the length field, and 8
    // + 310 + 1 gives 319.
    ASSERT_EQ (block.getSize(), 319u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (bytes[4], 0x36);
    EXPECT_EQ (bytes[5], 0x01);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes) + 8, 310),
               header + "<Plimvare gainDb=\"-3.25\"><PARAM id=\"hold\" value=\"-62.5\"/><PARAM id=\"max\" value=\"0.0\"/>"
                        "<PARAM id=\"min\" value=\"-60.0\"/><PARAM id=\"range\" value=\"6.5\"/><PARAM id=\"reset\" value=\"1.0\"/>"
                        "<PARAM id=\"speed\" value=\"0.2000000029802322\"/><PARAM id=\"window\" value=\"1234.0\"/></Plimvare>");
    EXPECT_EQ (bytes[318], 0);
}

TEST (SavedBlock, NumbersFollowTheVarRule)
{
    // The rows lie on both sides of the switch to an exponent. A size of 1.0e-5 still gets one
    // while 1.5e-5 is written out, and 999999.5 is written out while 1234567 gets one. The sign
    // plays no part in the choice.
    const struct { double value; const char* text; } cases[] = {
        { 0.0,                       "0.0" },
        { 1.0e-6,                    "1.0e-6" },
        { 1.0e-5,                    "1.0e-5" },
        { -1.5e-5,                   "-0.000015" },
        { -24.0,                     "-24.0" },
        { -3.25,                     "-3.25" },
        { (double) 0.2f,             "0.2000000029802322" },
        { 0.1,                       "0.1" },
        { 123456.789,                "123456.789" },
        { 999999.5,                  "999999.5" },
        { 1234567.0,                 "1.234567e6" },
        { -2.5e7,                    "-2.5e7" },
        { 1.0e300,                   "1.0e300" },
        { 1.0e-300,                  "1.0e-300" },
    };

    for (const auto& c : cases)
    {
        PlimvareProcessor processor;
        // Stored directly and not loaded, because a load would limit the gain to 100 and the large
        // rows could not be reached.
        processor.rideGainDb.store (c.value);
        EXPECT_EQ (gainTextOf (savedText (processor)), c.text) << "value " << c.value;
    }
}

TEST (SavedBlock, RoundTripIntoANewInstance)
{
    PlimvareProcessor source;
    setPlainValue (source, "min", -33.3f);
    setPlainValue (source, "max", -8.7f);
    setPlainValue (source, "speed", 12.34f);
    setPlainValue (source, "range", 17.5f);
    setPlainValue (source, "hold", -71.5f);
    setPlainValue (source, "window", 2345.0f);
    setPlainValue (source, "reset", 1.0f);
    source.rideGainDb.store (-7.123456789012345);

    const auto block = saveState (source);
    PlimvareProcessor target;
    loadBlock (target, block);

    // Compared exactly: a float widened to double and written with enough digits reads back as the
    // same float.
    for (auto* id : plimvare::ParamIds::all)
        EXPECT_EQ (valueOf (target, id), valueOf (source, id)) << id;

    // The gain is a double, and its text may be off in the last digit, so it gets a tolerance
    // where the parameters need none.
    EXPECT_NEAR (target.rideGainDb.load(), -7.123456789012345, 1.0e-14);

    // A gain loaded before activation survives it.
    target.prepareToPlay (44100.0, 512);
    EXPECT_NEAR (target.rideGainDb.load(), -7.123456789012345, 1.0e-14);
    // Saving what was loaded gives the same bytes again, so repeated saving and loading does not
    // let the state drift.
    EXPECT_TRUE (saveState (target) == block);
}

TEST_F (LoadedProcessor, RefusedBlocksChangeNothing)
{
    const auto good = makeBlock ("<Plimvare gainDb=\"1.0\"/>");

    auto wrongMagic = good;
    // Turns VC2! into VC3!, a difference of a single byte, with everything after it still valid.
    static_cast<char*> (wrongMagic.getData())[2] = '3';

    // A size of -2 stands for the whole block; every other size, including -1, is passed on as it
    // is. The last row passes 8 header bytes and 12 of text, which ends in the middle of the
    // attribute name, while the length field claims 400. The row starting with a zero byte gives
    // its length explicitly, as the string would otherwise end up empty.
    const struct { const char* what; juce::MemoryBlock block; int size; } cases[] = {
        { "empty",                 {},                                            0 },
        { "8 bytes",               good,                                          8 },
        { "negative size",         good,                                         -1 },
        { "magic",                 wrongMagic,                                   -2 },
        { "length 0",              withLengthField (good, 0),                    -2 },
        { "length top bit set",    withLengthField (good, 0x80000000u),          -2 },
        { "length -1",             withLengthField (good, 0xffffffffu),          -2 },
        { "text starts with zero", makeBlock (std::string ("\0<Plimvare/>", 12)), -2 },
        { "empty text",            makeBlock ("   "),                            -2 },
        { "malformed",             makeBlock ("<Plimvare gainDb=\"1.0\" !/>"),   -2 },
        { "other root",            makeBlock ("<Other gainDb=\"1.0\"/>"),        -2 },
        { "root name near miss",   makeBlock ("<Plimvar gainDb=\"1.0\"/>"),      -2 },
        { "text cut short",        withLengthField (good, 400),                  12 + 8 },
    };

    for (const auto& c : cases)
    {
        const int size = c.size == -2 ? (int) c.block.getSize() : c.size;
        // Called directly instead of through loadBlock, which would always pass the block's true
        // size.
        processor.setStateInformation (c.block.getData(), size);
        expectUnchanged (c.what);
    }
}

TEST_F (LoadedProcessor, TextsTheParserCannotSurviveAreRefused)
{
    // Most rows hide the nesting from a count of opening and closing tags: a closing tag that the
    // parser does not treat as one would make such a count too low. A document type is refused
    // even when it declares nothing, so rows with one fail whatever follows. Rows that carry a
    // gain use one other than 5.5, so loading them would be seen.
    const struct { const char* what; std::string text; } cases[] = {
        { "257 levels",                    nested (257, "<a>", "</a>") },
        { "ten thousand levels",           nested (10000, "<a>", "</a>") },
        { "levels left open",              "<Plimvare>" + repeat ("<a>", 10000) },
        // The parser does not end an element at a closing tag inside an entity's name.
        { "closing tags hidden in entities", nested (300, "<a>&</a>;", "") },
        // Nor inside attribute values, comments or character data.
        { "closing tags in attributes",    nested (300, "<a x=\"</a>\">", "") },
        { "closing tags in comments",      nested (300, "<a><!--</a>-->", "") },
        { "closing tags in CDATA",         nested (300, "<a><![CDATA[</a>]]>", "") },
        // It reads an unknown entity's name as elements.
        { "elements inside entity names",  "<Plimvare><a>&" + repeat ("<b>", 300) + ";</a></Plimvare>" },
        { "entity that refers to itself",  "<!DOCTYPE Plimvare [<!ENTITY a \"&xa;\">]><Plimvare>&a;</Plimvare>" },
        { "harmless document type",        "<!DOCTYPE Plimvare><Plimvare gainDb=\"1.0\"/>" },
        { "reference at the very end",     "<Plimvare gainDb=\"1.0\">&#x" },
        { "reference ending an entity",    "<Plimvare gainDb=\"1.0\">&<a>&#x12;</Plimvare>" },
        // The parser never ends on text after a processing instruction.
        { "text after an instruction",     "<Plimvare gainDb=\"1.0\"><?pi?>text</Plimvare>" },
        { "instruction in a child",        "<Plimvare gainDb=\"1.0\"><a> <?pi?> <!-- c --> x</a></Plimvare>" },
    };

    for (const auto& c : cases)
    {
        loadText (processor, c.text);
        expectUnchanged (c.what);
    }
}

TEST (StateNesting, TwoHundredFiftySixLevelsLoad)
{
    // The limit itself must still load, with plain tags, with attributes and with text that holds
    // an entity. The counterpart with 257 levels is refused above.
    for (const auto& level : { std::string ("<a>"), std::string ("<a x=\"1\">"), std::string ("<a>&amp;") })
    {
        PlimvareProcessor processor;
        loadText (processor, nested (256, level, "</a>"));
        EXPECT_EQ (processor.rideGainDb.load(), 3.0) << level;
    }

    PlimvareProcessor selfClosed;
    // The offset skips the root tag and 255 opening tags of three characters each, which puts the
    // new element inside the innermost a. Root and 255 elements make 256 levels, so b stands at
    // level 257. The text is refused and the gain stays at its initial 0.
    loadText (selfClosed, nested (256, "<a>", "</a>").insert (std::string ("<Plimvare gainDb=\"3.0\">").size() + 255 * 3, "<b/>"));
    EXPECT_EQ (selfClosed.rideGainDb.load(), 0.0) << "an empty element at level 257";
}

TEST (StateLoading, InstructionsAndCommentsBeforeElementsLoad)
{
    PlimvareProcessor processor;
    // An instruction may be followed by space, comments and elements, but not by text, which is
    // refused above. The closing root tag inside CDATA is plain character data and must not be
    // taken for the end of the root.
    loadText (processor, "<?pi a?><!-- c --><Plimvare gainDb=\"1.5\"><?pi?> <!-- c --><PARAM id=\"min\" value=\"-30.0\"/>"
                         "<![CDATA[</Plimvare>]]></Plimvare>");
    EXPECT_EQ (processor.rideGainDb.load(), 1.5);
    EXPECT_EQ (valueOf (processor, "min"), -30.0f);
}

TEST (StateLoading, LengthFieldAndTerminator)
{
    const std::string text = "<Plimvare gainDb=\"2.5\"/>";

    PlimvareProcessor longer;
    // The text has 24 characters and the field claims 5000. The size of the data wins, so the text
    // is read up to its end.
    loadBlock (longer, withLengthField (makeBlock (text), 5000));
    EXPECT_EQ (longer.rideGainDb.load(), 2.5) << "length field larger than the data";

    PlimvareProcessor unterminated;
    // Without the terminator the last byte of the block is the closing bracket, so reading has to
    // stop at the size and not at a zero byte.
    loadBlock (unterminated, makeBlock (text, false));
    EXPECT_EQ (unterminated.rideGainDb.load(), 2.5) << "no terminator";

    PlimvareProcessor withHeader;
    loadText (withHeader, header + text);
    EXPECT_EQ (withHeader.rideGainDb.load(), 2.5);
}

TEST (StateLoading, RootNameDifferingInCaseIsKeptAndWrittenBack)
{
    PlimvareProcessor processor;
    // The root name is compared without regard to case, unlike the parameter ids, and the tree
    // keeps the spelling it was loaded with.
    loadText (processor, "<PLIMVARE gainDb=\"1.5\"><PARAM id=\"max\" value=\"-10.0\"/></PLIMVARE>");
    EXPECT_EQ (processor.rideGainDb.load(), 1.5);
    EXPECT_EQ (valueOf (processor, "max"), -10.0f);

    const auto text = savedText (processor);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the given string.
    EXPECT_EQ (text.rfind (header + "<PLIMVARE gainDb=\"1.5\">", 0), 0u) << text;
    EXPECT_NE (text.find ("</PLIMVARE>"), std::string::npos);
}

TEST (StateLoading, IdentifiersMatchExactlyWhateverTheElement)
{
    PlimvareProcessor processor;
    setPlainValue (processor, "max", -5.0f);
    // The tag name of a child does not matter, only its id, so FOO sets min. The id MAX is not
    // max, so max keeps the -5 set before instead of taking -40.
    loadText (processor, "<Plimvare><FOO id=\"min\" value=\"-30.0\"/><PARAM id=\"MAX\" value=\"-40.0\"/></Plimvare>");

    EXPECT_EQ (valueOf (processor, "min"), -30.0f);
    EXPECT_EQ (valueOf (processor, "max"), -5.0f);
    EXPECT_EQ (processor.rideGainDb.load(), 0.0) << "no gainDb";
}

TEST (StateLoading, GainTexts)
{
    // A number may have spaces before it and other text after it. Text with no number, NaN and
    // infinity all give 0, while finite values are limited to the range from -100 to 100, so 1e300
    // becomes 100 and -99.75 stays.
    const struct { const char* attribute; double expected; } cases[] = {
        { "",                                0.0 },
        { " gainDb=\"loud\"",                0.0 },
        { " gainDb=\" -6.5\"",              -6.5 },
        { " gainDb=\"-6.5dB\"",             -6.5 },
        { " gainDb=\"nan\"",                 0.0 },
        { " gainDb=\"NaN\"",                 0.0 },
        { " gainDb=\"inf\"",                 0.0 },
        { " gainDb=\"-INF\"",                0.0 },
        { " gainDb=\"1e300\"",             100.0 },
        { " gainDb=\"-1e300\"",           -100.0 },
        { " gainDb=\"800\"",               100.0 },
        { " gainDb=\"-99.75\"",            -99.75 },
    };

    for (const auto& c : cases)
    {
        PlimvareProcessor processor;
        // Gives the instance a gain no row expects, so a result of 0 proves that the load wrote
        // it.
        processor.rideGainDb.store (7.0);
        loadText (processor, std::string ("<Plimvare") + c.attribute + "><PARAM id=\"min\" value=\"-20.0\"/></Plimvare>");
        EXPECT_EQ (processor.rideGainDb.load(), c.expected) << c.attribute;
        // An unreadable gain does not cause the block to be refused; the parameters beside it are
        // still loaded.
        EXPECT_EQ (valueOf (processor, "min"), -20.0f) << c.attribute;
    }
}

TEST (StateLoading, GainOutsideTheRangeIsKeptUntilTheNextStep)
{
    PlimvareProcessor processor;
    // 40 is within the limit of 100 that loading applies but beyond the range of 12 in the same
    // block. Loading does not relate the two, so the gain is kept, and a save made now writes it
    // as it is.
    loadText (processor, "<Plimvare gainDb=\"40\"><PARAM id=\"range\" value=\"12.0\"/></Plimvare>");
    EXPECT_EQ (processor.rideGainDb.load(), 40.0);
    EXPECT_EQ (gainTextOf (savedText (processor)), "40.0");
}

TEST (StateLoading, ValueOutsideTheRangeTakesTheNearerEnd)
{
    PlimvareProcessor processor;
    // -80 lies below the lowest value of min, -60, and 1e9 above the highest of window, 3000. Each
    // takes the end it passed, not the default.
    loadText (processor, "<Plimvare><PARAM id=\"min\" value=\"-80.0\"/><PARAM id=\"window\" value=\"1e9\"/></Plimvare>");
    EXPECT_EQ (valueOf (processor, "min"), -60.0f);
    EXPECT_EQ (valueOf (processor, "window"), 3000.0f);
}

TEST (StateLoading, ValuesThatReadAsNaNLoadLikeText)
{
    for (const auto* spelling : { "nan", "NaN", "-nan", " nan" })
    {
        PlimvareProcessor processor;
        loadText (processor, std::string ("<Plimvare><PARAM id=\"range\" value=\"") + spelling + "\"/>"
                             "<PARAM id=\"min\" value=\"" + spelling + "\"/><PARAM id=\"speed\" value=\"" + spelling + "\"/></Plimvare>");

        // Like "abc": 0, limited to the range.
        EXPECT_EQ (valueOf (processor, "range"), 1.0f) << spelling;
        // 0 lies within the range of min and stays, while range and speed are raised to their
        // lowest values of 1 and 0.2.
        EXPECT_EQ (valueOf (processor, "min"), 0.0f) << spelling;
        EXPECT_EQ (valueOf (processor, "speed"), 0.2f) << spelling;
        // The tree must not keep the loaded spelling, or the next save would hand it on.
        EXPECT_EQ (savedText (processor).find ("nan"), std::string::npos) << spelling;
    }
}

TEST (StateLoading, ExtraAttributesAndUnknownChildrenAreWrittenAgain)
{
    PlimvareProcessor processor;
    loadText (processor, "<Plimvare extra=\"x &amp; y\" gainDb=\"1.5\" more=\"2\"><PARAM id=\"min\" value=\"-30.0\" note=\"n\"/>"
                         "<OTHER a=\"b\"><SUB/></OTHER></Plimvare>");

    // Attributes and loaded children keep their places, and gainDb stays between its neighbours.
    // Parameters the block did not name are added after the last child, in order of their ids,
    // with their current values.
    EXPECT_EQ (savedText (processor),
               header + "<Plimvare extra=\"x &amp; y\" gainDb=\"1.5\" more=\"2\"><PARAM id=\"min\" value=\"-30.0\" note=\"n\"/>"
                        "<OTHER a=\"b\"><SUB/></OTHER><PARAM id=\"hold\" value=\"-50.0\"/><PARAM id=\"max\" value=\"-14.0\"/>"
                        "<PARAM id=\"range\" value=\"12.0\"/><PARAM id=\"reset\" value=\"0.0\"/><PARAM id=\"speed\" value=\"3.0\"/>"
                        "<PARAM id=\"window\" value=\"400.0\"/></Plimvare>");

    PlimvareProcessor noGain;
    loadText (noGain, "<Plimvare extra=\"x\"><PARAM id=\"min\" value=\"-30.0\"/></Plimvare>");
    // Stored after the load, because loading a block without gainDb sets the gain to 0.
    noGain.rideGainDb.store (2.0);
    EXPECT_EQ (savedText (noGain).rfind (header + "<Plimvare extra=\"x\" gainDb=\"2.0\"><PARAM id=\"min\"", 0), 0u)
        << "gainDb goes last when the block had none";
}

TEST (StateLoading, UnnamedParametersKeepTheirValuesAcrossSaveAndLoad)
{
    PlimvareProcessor processor;
    setPlainValue (processor, "speed", 10.0f);
    setPlainValue (processor, "window", 800.0f);
    setPlainValue (processor, "reset", 1.0f);
    // Three cases in one block: min has a value, hold is named without one, and the rest are not
    // named at all. Only the last group keeps what was set before.
    loadText (processor, "<Plimvare gainDb=\"1.0\"><PARAM id=\"min\" value=\"-40.0\"/><PARAM id=\"hold\"/></Plimvare>");

    EXPECT_EQ (valueOf (processor, "min"), -40.0f);
    EXPECT_EQ (valueOf (processor, "hold"), -50.0f) << "a named child without value gives the default";
    EXPECT_EQ (valueOf (processor, "speed"), 10.0f);
    EXPECT_EQ (valueOf (processor, "window"), 800.0f);
    EXPECT_EQ (valueOf (processor, "reset"), 1.0f);

    // hold kept its default, so JUCE has not written a value into its child.
    const auto text = savedText (processor);
    // The child for hold is still without a value, which reads as the default again on the next
    // load. That is why the comparison after reloading can cover all parameters.
    EXPECT_EQ (text, header + "<Plimvare gainDb=\"1.0\"><PARAM id=\"min\" value=\"-40.0\"/><PARAM id=\"hold\"/>"
                              "<PARAM id=\"max\" value=\"-14.0\"/><PARAM id=\"range\" value=\"12.0\"/><PARAM id=\"reset\" value=\"1.0\"/>"
                              "<PARAM id=\"speed\" value=\"10.0\"/><PARAM id=\"window\" value=\"800.0\"/></Plimvare>");

    PlimvareProcessor reloaded;
    loadText (reloaded, text);
    for (auto* id : plimvare::ParamIds::all)
        EXPECT_EQ (valueOf (reloaded, id), valueOf (processor, id)) << id;
}

TEST (StateLoading, RepeatedAttributesKeepTheOneInUse)
{
    PlimvareProcessor processor;
    // The first of two equal attributes counts, for the gain as well as for a parameter.
    loadText (processor, "<Plimvare gainDb=\"1.0\" gainDb=\"2.0\"><PARAM id=\"min\" value=\"-30.0\" value=\"-40.0\"/></Plimvare>");
    EXPECT_EQ (processor.rideGainDb.load(), 1.0);
    EXPECT_EQ (valueOf (processor, "min"), -30.0f);

    PlimvareProcessor reloaded;
    // Saving and loading again must not bring the second value into use, whichever way the
    // repeated attribute is written.
    loadText (reloaded, savedText (processor));
    EXPECT_EQ (reloaded.rideGainDb.load(), 1.0);
    EXPECT_EQ (valueOf (reloaded, "min"), -30.0f);
}

TEST (StateLoading, MalformedUtf8IsReadAsReplacementCharacters)
{
    PlimvareProcessor processor;
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    // 0xff cannot occur in UTF-8, and 0xc3 announces a second byte that does not follow; each
    // becomes one replacement character, EF BF BD.
    loadText (processor, "<Plimvare note=\"a\xff" "b\xc3\" gainDb=\"1.0\"/>");
    EXPECT_EQ (processor.rideGainDb.load(), 1.0);
    EXPECT_EQ (processor.apvts.state.getProperty ("note").toString(), juce::String (juce::CharPointer_UTF8 ("a\xef\xbf\xbd" "b\xef\xbf\xbd")));

    // A lead byte at the very end of a block whose length field runs past it.
    PlimvareProcessor cut;
    // 0xf0 announces three more bytes, but the block ends there and has no terminator. The decoder
    // must stop at the end of the data even though the length field says 100. The text is cut
    // inside an attribute, so it is refused and the gain stays 0.
    loadBlock (cut, withLengthField (makeBlock ("<Plimvare gainDb=\"1.0\" a=\"\xf0", false), 100));
    EXPECT_EQ (cut.rideGainDb.load(), 0.0);
}

TEST (StateSaving, NotANumberIsNeverWritten)
{
    PlimvareProcessor processor;
    processor.apvts.getParameter ("range")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    processor.rideGainDb.store (std::numeric_limits<double>::quiet_NaN());

    const auto text = savedText (processor);
    // The parameter is saved with its default of 12, and the gain falls back to 0 just as a loaded
    // NaN does.
    EXPECT_NE (text.find ("<PARAM id=\"range\" value=\"12.0\"/>"), std::string::npos) << text;
    EXPECT_EQ (gainTextOf (text), "0.0");
}

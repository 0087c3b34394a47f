// The Windows resources of the executable (kestrove.rc, as CMake configures
// it into the build tree with the project's version), compiled with MinGW's
// windres the way a Windows build compiles them, and read back from the .res
// file: the Greek version block (strings decoded from the UTF-16 the
// resource holds) and the program icon.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// These are the type numbers Windows predefines for icons, icon groups and version blocks. OfType
// compares them with ResId::number, so a resource whose type is a text matches none of them.
constexpr std::uint16_t RtIcon = 3;
constexpr std::uint16_t RtGroupIcon = 14;
constexpr std::uint16_t RtVersion = 16;
// Primary language 0x08 (Greek) with sublanguage 1 in the bits from 10 up: (1 << 10) | 0x08 =
// 0x0408. The same number is the low word of the Translation value and the first half of the
// string table's key.
constexpr std::uint16_t LangGreek = 0x0408;

// A resource type or name: a number, or a text.
struct ResId {
    // When this is set, text stays empty; when it is nullopt, text holds the name.
    std::optional<std::uint16_t> number;
    std::u16string text;
};

struct Resource {
    ResId type;
    ResId name;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
};

// One node of a version block: key, value (raw bytes), children.
struct VersionNode {
    std::u16string key;
    std::uint16_t valueType = 0;  // 1 text, 0 binary
    // Sized in bytes even for text, and a text keeps its terminating zero here; Utf8 strips it.
    std::vector<std::uint8_t> value;
    std::vector<VersionNode> children;

    // The result points into children, so it is valid only while this node lives unchanged. That
    // is why the tests hold the root in a local variable before they look below it.
    const VersionNode* Child(const std::u16string& name) const
    {
        for (const auto& child : children)
            if (child.key == name)
                return &child;
        return nullptr;
    }
};

// A cursor over one block of a byte vector. Reads go through Need and moves through Seek, so a
// wrong length in the data ends in an exception instead of a read past the block. It keeps a
// reference to the vector, which must outlive it.
class Reader {
public:
    Reader(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end)
        : bytes_(bytes), pos_(begin), end_(end)
    {
        if (end_ > bytes_.size())
            throw std::runtime_error("block runs past the end of the file");
    }

    // The offset counts from the start of the vector, not from where this block begins, so it can
    // be handed to another Reader on the same bytes.
    std::size_t Pos() const { return pos_; }
    bool AtEnd() const { return pos_ >= end_; }
    void Seek(std::size_t pos)
    {
        // The end itself is allowed and leaves the reader AtEnd.
        if (pos > end_)
            throw std::runtime_error("offset past the end of the block");
        pos_ = pos;
    }
    // Rounds the distance from base up to a multiple of 4: with base 100 and position 106, (6 + 3)
    // & ~3 = 8 gives 108, while 108 stays put. The cap at end_ lets the last item of a block lack
    // its padding.
    void AlignFrom(std::size_t base) { Seek(std::min(end_, base + ((pos_ - base + 3) & ~std::size_t{3}))); }

    std::uint16_t Word()
    {
        Need(2);
        // Low byte first: 08 04 reads as 0x0408.
        const std::uint16_t value = bytes_[pos_] | (bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return value;
    }
    std::uint32_t DWord()
    {
        // The low word is read in a statement of its own because the operands of | have no fixed
        // order of evaluation; two Word calls in one expression could swap the halves.
        const std::uint32_t low = Word();
        return low | (std::uint32_t{Word()} << 16);
    }
    std::u16string Text()  // zero-terminated UTF-16
    {
        std::u16string text;
        // The terminator is consumed but not stored. A text without one runs into the end of the
        // block and throws.
        for (std::uint16_t c = Word(); c != 0; c = Word())
            text.push_back(static_cast<char16_t>(c));
        return text;
    }
    ResId Id()
    {
        // The check comes first because the next line indexes bytes_ directly. It only peeks:
        // without the 0xFFFF marker those two bytes are already the first character, which Text
        // must still read.
        Need(2);
        if (bytes_[pos_] == 0xFF && bytes_[pos_ + 1] == 0xFF) {
            Word();
            return ResId{Word(), {}};
        }
        return ResId{std::nullopt, Text()};
    }
    std::vector<std::uint8_t> Bytes(std::size_t count)
    {
        Need(count);
        std::vector<std::uint8_t> out(bytes_.begin() + pos_, bytes_.begin() + pos_ + count);
        pos_ += count;
        return out;
    }

private:
    void Need(std::size_t count) const
    {
        if (pos_ + count > end_)
            throw std::runtime_error("truncated resource data");
    }

    const std::vector<std::uint8_t>& bytes_;
    std::size_t pos_;
    std::size_t end_;
};

// The entries of a .res file (a 32-bit resource file as windres writes it).
std::vector<Resource> ParseRes(const std::vector<std::uint8_t>& bytes)
{
    std::vector<Resource> resources;
    Reader reader(bytes, 0, bytes.size());
    while (!reader.AtEnd()) {
        // Header size and padding are both counted from here, so the start is kept until the entry
        // is done.
        const std::size_t start = reader.Pos();
        const std::uint32_t dataSize = reader.DWord();
        const std::uint32_t headerSize = reader.DWord();
        Resource resource;
        resource.type = reader.Id();
        resource.name = reader.Id();
        // Type and name vary in length, and the fixed fields after them begin on a 4-byte
        // boundary: a numeric type and a 10-character name end at 8 + 4 + 22 = 34, so reading goes
        // on at 36.
        reader.AlignFrom(start);
        reader.DWord();  // data version
        reader.Word();  // memory flags
        resource.language = reader.Word();
        // Jumps over the header fields that are not needed here. With two numeric ids the language
        // ends at 24 and the data of a 32-byte header begins at 32.
        reader.Seek(start + headerSize);
        resource.data = reader.Bytes(dataSize);
        // The data size leaves out the padding, so the next entry is found by aligning again.
        reader.AlignFrom(start);
        if (dataSize != 0)  // the file starts with an empty marker entry
            resources.push_back(std::move(resource));
    }
    return resources;
}

// Reads the node at start and, by recursion, the nodes inside it. Each has three words (length,
// value length, type), a key, a value and then children, with padding to 4 bytes between the
// parts.
VersionNode ParseVersionNode(const std::vector<std::uint8_t>& bytes, std::size_t start)
{
    // The node's end is unknown until its length is read, so the six header bytes get a reader of
    // their own.
    Reader header(bytes, start, start + 6);
    const std::uint16_t length = header.Word();
    const std::uint16_t valueLength = header.Word();
    VersionNode node;
    node.valueType = header.Word();
    Reader reader(bytes, start, start + length);
    // A length below 6 throws here, as the header would not fit in its own node.
    reader.Seek(start + 6);
    node.key = reader.Text();
    // For the key "FileVersion" the header and 12 characters take 6 + 24 = 30 bytes, so the value
    // begins at 32.
    reader.AlignFrom(start);
    // Text values count characters, binary values bytes.
    node.value = reader.Bytes(node.valueType == 1 ? valueLength * 2u : valueLength);
    reader.AlignFrom(start);
    while (!reader.AtEnd()) {
        const std::size_t childStart = reader.Pos();
        Reader childHeader(bytes, childStart, childStart + 2);
        const std::uint16_t childLength = childHeader.Word();
        // Reported here by name; otherwise the recursive call would fail on it with a message
        // about an offset.
        if (childLength == 0)
            throw std::runtime_error("empty version node");
        node.children.push_back(ParseVersionNode(bytes, childStart));
        // The child's own length decides where its sibling starts. A child that claims more than
        // its parent holds is cut at the parent's end, which finishes the loop.
        reader.Seek(std::min<std::size_t>(start + length, childStart + childLength));
        reader.AlignFrom(start);
    }
    return node;
}

std::string Utf8(const std::vector<std::uint8_t>& utf16le)
{
    std::u16string text;
    // The condition i + 1 < size leaves out an odd last byte.
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2)
        text.push_back(static_cast<char16_t>(utf16le[i] | (utf16le[i + 1] << 8)));
    // The terminator is part of the stored value and would make the exact comparisons fail.
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return QString::fromStdU16String(text).toStdString();
}

std::uint32_t DWordAt(const std::vector<std::uint8_t>& bytes, std::size_t pos)
{
    std::uint32_t value = 0;
    // Goes from the highest byte down, so BD 04 EF FE gives 0xFEEF04BD; at() throws if the four
    // bytes are not all there.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes.at(pos + i);
    return value;
}

// The resource file is compiled once per process into the static members, and each test then
// parses the bytes afresh into resources_. Tests pick resources with OfType, or walk the version
// tree from VersionBlock.
class WindowsResourceTest : public ::testing::Test {
protected:
    // Failures are only recorded here; SetUp turns them into a failed assertion that shows the
    // log. The folder is deleted on return, so the output must be in bytes_ by then.
    static void SetUpTestSuite()
    {
        // Each test runs in a process of its own, possibly beside the others:
        // every process compiles into a folder of its own.
        const QTemporaryDir folder;
        const QString res = folder.filePath(QStringLiteral("kestrove.res"));
        // No MinGW compiler is needed: the host's C preprocessor does, as
        // the resource file includes no header.
        QProcess windres;
        windres.start(QStringLiteral(KESTROVE_WINDRES),
                      {QStringLiteral("--preprocessor=" KESTROVE_PREPROCESSOR), QStringLiteral("--preprocessor-arg=-E"),
                       QStringLiteral("--preprocessor-arg=-xc"), QStringLiteral("--preprocessor-arg=-DRC_INVOKED"),
                       QStringLiteral("--input-format=rc"), QStringLiteral("--output-format=res"), QStringLiteral("-i"),
                       QStringLiteral(KESTROVE_RC_FILE), QStringLiteral("-o"), res});
        windres.waitForFinished(60000);
        compileLog_ = windres.readAllStandardError().toStdString();
        compiled_ = windres.exitStatus() == QProcess::NormalExit && windres.exitCode() == 0;
        QFile file(res);
        if (compiled_ && file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            bytes_.assign(data.begin(), data.end());
        }
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // parsed resources.
        ASSERT_TRUE(compiled_) << "windres failed:\n" << compileLog_;
        // Also catches an output file that could not be opened, which leaves bytes_ empty.
        ASSERT_FALSE(bytes_.empty());
        resources_ = ParseRes(bytes_);
    }

    // The pointers refer into resources_ and hold as long as it is not changed.
    std::vector<const Resource*> OfType(std::uint16_t type) const
    {
        std::vector<const Resource*> found;
        for (const auto& resource : resources_)
            if (resource.type.number == type)
                found.push_back(&resource);
        return found;
    }

    VersionNode VersionBlock() const
    {
        const auto versions = OfType(RtVersion);
        // Throws because gtest's fatal assertions need a function returning void; gtest reports
        // the exception as a failure of the test.
        if (versions.size() != 1)
            throw std::runtime_error("expected exactly one version resource");
        return ParseVersionNode(versions.front()->data, 0);
    }

    static inline bool compiled_ = false;
    static inline std::string compileLog_;
    static inline std::vector<std::uint8_t> bytes_;
    std::vector<Resource> resources_;
};

TEST_F(WindowsResourceTest, EveryResourceIsGreek)
{
    // Without this an empty list would pass, as the loop would check nothing.
    ASSERT_FALSE(resources_.empty());
    for (const auto& resource : resources_)
        EXPECT_EQ(resource.language, LangGreek) << "resource type " << resource.type.number.value_or(0);
}

TEST_F(WindowsResourceTest, FixedVersionIsOneZeroZeroZero)
{
    const VersionNode root = VersionBlock();
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    // Thirteen double words; the size is settled first so that the offsets below lie inside the
    // value.
    ASSERT_EQ(root.value.size(), 52u);
    EXPECT_EQ(DWordAt(root.value, 0), 0xFEEF04BDu);  // signature
    EXPECT_EQ(DWordAt(root.value, 8), 0x00010000u);  // file version 1.0
    EXPECT_EQ(DWordAt(root.value, 12), 0x00000000u);  //              .0.0
    EXPECT_EQ(DWordAt(root.value, 16), 0x00010000u);  // product version 1.0
    EXPECT_EQ(DWordAt(root.value, 20), 0x00000000u);  //                 .0.0
    EXPECT_EQ(DWordAt(root.value, 28), 0u);  // no debug/pre-release flags
    EXPECT_EQ(DWordAt(root.value, 36), 1u);  // an application
}

TEST_F(WindowsResourceTest, StringsAreGreekCodePage1253)
{
    const VersionNode root = VersionBlock();
    const VersionNode* stringInfo = root.Child(u"StringFileInfo");
    ASSERT_NE(stringInfo, nullptr);
    ASSERT_EQ(stringInfo->children.size(), 1u);
    const VersionNode& table = stringInfo->children.front();
    // Language 0408 followed by the code page in hex: 0x04E5 = 1253.
    EXPECT_EQ(table.key, u"040804E5");

    std::map<std::string, std::string> strings;
    for (const auto& entry : table.children) {
        EXPECT_EQ(entry.valueType, 1) << "not text: " << QString::fromStdU16String(entry.key).toStdString();
        strings[QString::fromStdU16String(entry.key).toStdString()] = Utf8(entry.value);
    }

    const std::map<std::string, std::string> exact = {
        {"FileDescription", "Επεξεργαστής αποθηκευμένων αρχείων του Super Mario World"},
        {"FileVersion", "1.0.0.0"},
        {"ProductVersion", "1.0.0.0"},
        {"ProductName", "Kestrove"},
        {"InternalName", "Kestrove.exe"},
        {"OriginalFilename", "Kestrove.exe"},
    };
    // Indexing the map adds an empty string for a missing key, so a missing entry shows up as a
    // mismatch.
    for (const auto& [key, value] : exact)
        EXPECT_EQ(strings[key], value) << key;

    // Only the name is required in these; the text around it is free to change.
    for (const char* key : {"CompanyName", "LegalCopyright", "LegalTrademarks", "Comments"})
        EXPECT_NE(strings[key].find("the Kestrove team"), std::string::npos) << key << ": " << strings[key];
}

TEST_F(WindowsResourceTest, TranslationIsGreekCodePage1253)
{
    const VersionNode root = VersionBlock();
    const VersionNode* varInfo = root.Child(u"VarFileInfo");
    ASSERT_NE(varInfo, nullptr);
    const VersionNode* translation = varInfo->Child(u"Translation");
    ASSERT_NE(translation, nullptr);
    ASSERT_EQ(translation->value.size(), 4u);
    // The language is the low word and the code page the high one: 0x04E50408.
    EXPECT_EQ(DWordAt(translation->value, 0), (1253u << 16) | LangGreek);
}

TEST_F(WindowsResourceTest, CarriesTheProgramIconInItsSizes)
{
    const auto groups = OfType(RtGroupIcon);
    ASSERT_EQ(groups.size(), 1u);
    // Qt takes the icon of this name as the windows' default icon.
    EXPECT_EQ(groups.front()->name.text, u"IDI_ICON1");

    const std::vector<std::uint8_t>& group = groups.front()->data;
    ASSERT_GE(group.size(), 6u);
    // The group starts with a 6-byte header whose last word is the number of images, and 14 bytes
    // follow for each: five images make 6 + 70 = 76 bytes.
    const std::size_t count = group[4] | (group[5] << 8);
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::vector<int> widths;
    // The width is one byte and cannot hold 256, so 0 stands for it.
    for (std::size_t i = 0; i < count; ++i)
        widths.push_back(group[6 + 14 * i] == 0 ? 256 : group[6 + 14 * i]);
    for (int size : {16, 24, 32, 48, 256})
        EXPECT_NE(std::find(widths.begin(), widths.end(), size), widths.end()) << size;
    // Each image of the group is an icon resource of its own, so the two counts must agree.
    EXPECT_EQ(OfType(RtIcon).size(), count);
}

}  // namespace

// The one reader and the one writer of the user's files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <thread>

#include "platform/files.h"
#include "tests/support/hostile_files.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/small_disk.h"

using namespace platform;

namespace {

// What one call threw; raised stays false when the call returned normally, so a test can tell "no
// error" from an empty message.
struct Failure {
    QString message;
    FileFault fault = FileFault::Other;
    bool raised = false;
};

// Catches only FileError, so any other exception still fails the test. The message and the fault
// are copied out before the exception object goes away.
Failure failureOf(const std::function<void()>& f) {
    Failure out;
    try {
        f();
    } catch (const FileError& e) {
        out = {QString::fromUtf8(e.what()), e.fault, true};
    }
    return out;
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty file compare
// the same here.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here returns only from this helper, not from the calling test.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Lists hidden and system entries too, sorted by name, so a leftover temporary file from a write
// would show up in the comparisons.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each test gets its own fresh temporary folder, which is removed when the test ends.
class UserFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(UserFiles, OnlyRegularFilesAreReadAndNothingIsWaitedFor) {
    struct Case {
        testsupport::HostileFile file;
        FileFault fault;
    };
    std::vector<Case> cases;
    for (const testsupport::HostileFile& f : testsupport::MakeHostileFiles(dir.path(), ".ini"))
        cases.push_back({f, f.says == "loop" ? FileFault::Other : FileFault::NotRegular});
    ASSERT_EQ(cases.size(), 4u);
    // Making a device node may not be allowed here, so that case is added only when it could be
    // made.
    if (testsupport::MakeNullDevice(at("device.ini"))) cases.push_back({{at("device.ini"), "device"}, FileFault::NotRegular});
    cases.push_back({{at("missing.ini"), "File not found"}, FileFault::Missing});
    ASSERT_TRUE(testsupport::makeLink("gone.ini", at("dangling.ini")));
    cases.push_back({{at("dangling.ini"), "File not found"}, FileFault::Missing});
    // The replacement characters make a name that has no valid UTF-8 form on disk. It must be
    // reported as missing, with its own message.
    cases.push_back({{at(QStringLiteral("r\uFFFDsum\uFFFD.ini")), "not valid UTF-8"}, FileFault::Missing});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.path.toStdString());
        Failure f;
        // The time bound catches a read that waits forever, for example one that blocks on a pipe
        // or device instead of refusing it.
        EXPECT_LT(testsupport::Took([&] { f = failureOf([&] { ReadSmallFile(c.file.path, 1 << 20); }); }), 10000);
        ASSERT_TRUE(f.raised);
        EXPECT_TRUE(f.message.contains(c.file.says)) << f.message.toStdString();
        EXPECT_TRUE(f.message.contains(QLatin1Char('"') + c.file.path + QLatin1Char('"'))) << f.message.toStdString();
        EXPECT_EQ(int(f.fault), int(c.fault));
    }
}

TEST_F(UserFiles, NoMoreThanOneBytePastTheLimitIsReadWhateverTheFileSays) {
    put(at("bytes.bin"), QByteArray(100, 'x'));
    // The limit is inclusive: 100 bytes pass with a limit of 100, while the same file with a limit
    // of 99 is TooLarge.
    EXPECT_EQ(ReadSmallFile(at("bytes.bin"), 100), QByteArray(100, 'x'));
    const Failure over = failureOf([&] { ReadSmallFile(at("bytes.bin"), 99); });
    EXPECT_EQ(int(over.fault), int(FileFault::TooLarge));
    EXPECT_TRUE(over.message.contains("too large")) << over.message.toStdString();
    put(at("empty.bin"), QByteArray());
    EXPECT_TRUE(ReadSmallFile(at("empty.bin"), 0).isEmpty());
    // Files that tell size 0 and hold more: read whole within the limit, refused past it.
    EXPECT_FALSE(ReadSmallFile("/proc/self/status", 1 << 20).isEmpty());
    EXPECT_EQ(int(failureOf([] { ReadSmallFile("/proc/self/status", 16); }).fault), int(FileFault::TooLarge));

    // A file that grows while it is read: whatever the reader catches of it, it never takes more than
    // the limit, and it ends.
    const QString growing = at("growing.log");
    // The writer appends up to 256 chunks of 64 KiB (16 MiB in all) while the reads run. Each read
    // must then either return at most 1 MiB or fail with TooLarge, never anything else.
    put(growing, QByteArray(1000, 'g'));
    std::atomic<bool> reading{true};
    std::thread writer([&] {
        QFile f(growing);
        if (!f.open(QIODevice::Append)) return;
        const QByteArray chunk(64 * 1024, 'g');
        for (int i = 0; reading && i < 256; ++i) {
            f.write(chunk);
            f.flush();
        }
    });
    for (int round = 0; round < 20; ++round) {
        try {
            EXPECT_LE(ReadSmallFile(growing, 1 << 20).size(), 1 << 20);
        } catch (const FileError& e) {
            EXPECT_EQ(int(e.fault), int(FileFault::TooLarge)) << e.what();
        }
    }
    // Clearing the flag first lets the writer stop early, so the join does not wait for all 256
    // chunks.
    reading = false;
    writer.join();
}

TEST_F(UserFiles, AWriteReplacesTheWholeFileAndGoesThroughLinksToTheFileTheyLeadTo) {
    WriteFileAtomically(at("new.txt"), "one");
    EXPECT_EQ(contents(at("new.txt")), "one");
    // These permissions are set before the second write, to check that replacing the file keeps
    // them.
    ASSERT_TRUE(QFile::setPermissions(at("new.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    WriteFileAtomically(at("new.txt"), "two");
    EXPECT_EQ(contents(at("new.txt")), "two");
    // The mask keeps only the user, group and other bits, dropping Qt's separate owner flags.
    EXPECT_EQ(QFile::permissions(at("new.txt")) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);

    // A relative link into another folder, and a link to that link: the file they lead to changes in
    // its own folder and both links stay.
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    put(at("real/target.jpg"), "old");
    ASSERT_TRUE(testsupport::makeLink("real/target.jpg", at("link.jpg")));
    ASSERT_TRUE(testsupport::makeLink(at("link.jpg"), at("link-to-link.jpg")));
    WriteFileAtomically(at("link-to-link.jpg"), "new");
    EXPECT_EQ(contents(at("real/target.jpg")), "new");
    EXPECT_TRUE(QFileInfo(at("link.jpg")).isSymLink());
    EXPECT_TRUE(QFileInfo(at("link-to-link.jpg")).isSymLink());
    // The real folder holds only the target afterwards: no temporary file is left beside it.
    EXPECT_EQ(entries(at("real")), QStringList{"target.jpg"});
    // A link to a file that is not there yet makes it.
    ASSERT_TRUE(testsupport::makeLink("real/later.jpg", at("later.jpg")));
    WriteFileAtomically(at("later.jpg"), "made");
    EXPECT_EQ(contents(at("real/later.jpg")), "made");
    EXPECT_TRUE(QFileInfo(at("later.jpg")).isSymLink());
    // The listing is compared whole, so a link replaced by a plain file, or a stray temporary
    // file, would fail it.
    EXPECT_EQ(entries(dir.path()), (QStringList{"later.jpg", "link-to-link.jpg", "link.jpg", "new.txt", "real"}));
}

TEST_F(UserFiles, AWriteToAnythingButARegularFileIsRefusedAndNothingIsWritten) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const bool device = testsupport::MakeNullDevice(at("null"));
    struct Case {
        QString path;
        const char* says;
    };
    // loop.jpg is made as a link to itself just below. A write through it must fail with a message
    // saying "loop".
    std::vector<Case> cases = {{at("pipe"), "named pipe"}, {at("folder"), "folder"}, {at("loop.jpg"), "loop"}};
    ASSERT_TRUE(testsupport::makeLink("loop.jpg", at("loop.jpg")));
    ASSERT_TRUE(testsupport::makeLink("pipe", at("to-pipe.jpg")));
    cases.push_back({at("to-pipe.jpg"), "named pipe"});
    if (device) {
        ASSERT_TRUE(testsupport::makeLink(at("null"), at("to-device.jpg")));
        cases.push_back({at("to-device.jpg"), "device"});
    }
    const QStringList before = entries(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Failure f;
        EXPECT_LT(testsupport::Took([&] { f = failureOf([&] { WriteFileAtomically(c.path, QByteArray(28000, 'x')); }); }), 10000);
        ASSERT_TRUE(f.raised);
        EXPECT_TRUE(f.message.contains(c.says)) << f.message.toStdString();
        EXPECT_TRUE(f.message.contains(c.path)) << f.message.toStdString();
    }
    EXPECT_EQ(entries(dir.path()), before);
    EXPECT_TRUE(QFileInfo(at("folder")).isDir());
    EXPECT_FALSE(QFileInfo(at("pipe")).isFile());
    // Skipping comes after every other kind has been checked, so those checks still count.
    if (!device) GTEST_SKIP() << "a device node cannot be made here (needs root); the other kinds were checked";
    EXPECT_TRUE(testsupport::IsCharacterDevice(at("null")));
}

TEST_F(UserFiles, AWriteThatCannotBeMadeSaysWhyInTheUsersTerms) {
    const Failure noFolder = failureOf([&] { WriteFileAtomically(at("no/such/folder/out.jpg"), "x"); });
    // The message names the innermost missing folder, not the file.
    EXPECT_TRUE(noFolder.message.startsWith("Cannot create file")) << noFolder.message.toStdString();
    EXPECT_TRUE(noFolder.message.contains("the folder \"" + at("no/such/folder") + "\" does not exist"))
        << noFolder.message.toStdString();

    // A disk mounted read-only: said so, not that the file "is not writable".
    ASSERT_TRUE(QDir(dir.path()).mkdir("disk"));
    testsupport::SmallDisk disk(at("disk"));
    // Mounting a small file system may be impossible here. The test then stops as skipped, not
    // failed.
    if (!disk.mounted()) GTEST_SKIP() << "a small file system cannot be mounted here: " << disk.error();
    put(at("disk/kept.jpg"), "kept");
    // An empty string means the remount to read-only worked. Otherwise the string is the error
    // shown.
    ASSERT_EQ(disk.makeReadOnly(), "");
    // Both replacing an existing file and making a new one must be refused on the read-only disk,
    // and both must say why.
    for (const char* name : {"disk/kept.jpg", "disk/new.jpg"}) {
        SCOPED_TRACE(name);
        const Failure f = failureOf([&] { WriteFileAtomically(at(name), "changed"); });
        EXPECT_TRUE(f.message.contains(at(name))) << f.message.toStdString();
        EXPECT_TRUE(f.message.contains("read-only")) << f.message.toStdString();
        EXPECT_FALSE(f.message.contains("not writable")) << f.message.toStdString();
    }
    EXPECT_EQ(contents(at("disk/kept.jpg")), "kept");
}

/*
 * Checks shell links and internet shortcuts on two levels: through the COM interfaces a program
 * calls, and through compat::FormatShellLink and compat::ParseShellLink on bytes in memory.
 * MakeLink writes a link with the setters and IPersistFile::Save, LoadedLink opens one to read or
 * change it, and RunLnkinfo hands the file to an outside reader, so a mistake shared by our writer
 * and our parser still shows. Paths go to COM in their Windows form and to direct file access in
 * their Linux form. COM has to be initialised on the thread before an object is created; both link
 * helpers do that themselves.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <windows.h>

#include "compat/paths.h"
#include "testenv.h"
#include "bytes_le.h"

extern char **environ;
namespace fs = std::filesystem;

namespace {

std::vector<WCHAR> Wide(const std::string &text)
{
    // One more than the text's bytes: the length -1 below makes the conversion include the
    // terminator, so "abc" fills four units. Windows-1252 gives one UTF-16 unit for each byte.
    std::vector<WCHAR> w(text.size() + 1);
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, w.data(), int(w.size()));
    return w;
}

// A link made the way the installer makes one: each setter only while the previous one succeeded.
HRESULT MakeLink(const std::string &target, const std::string &args, const std::string &link, const std::string &dir,
                 int show)
{
    HRESULT init = CoInitialize(nullptr);
    IShellLinkA *sl = nullptr;
    HRESULT r = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&sl);
    if (SUCCEEDED(r)) {
        IPersistFile *pf = nullptr;
        // The second interface carries a reference of its own, so pf and sl are each released,
        // whichever step failed.
        r = sl->QueryInterface(IID_IPersistFile, (void **)&pf);
        if (SUCCEEDED(r)) {
            r = sl->SetPath(target.c_str());
            if (SUCCEEDED(r)) r = sl->SetArguments(args.c_str());
            if (SUCCEEDED(r)) r = sl->SetWorkingDirectory(dir.c_str());
            if (SUCCEEDED(r)) r = sl->SetShowCmd(show);
            if (SUCCEEDED(r)) {
                // IPersistFile takes its file name in UTF-16, even beside the ANSI link interface.
                std::vector<WCHAR> w = Wide(link);
                // TRUE makes the saved path the object's current file; SaveCompleted then tells
                // the object that the save is over.
                r = pf->Save(w.data(), TRUE);
                if (SUCCEEDED(r)) pf->SaveCompleted(w.data());
            }
            pf->Release();
        }
        sl->Release();
    }
    if (init == S_OK) CoUninitialize();
    // The first failure, since every setter and the save are skipped after one.
    return r;
}

// Loads a link read-write, as the icon change does.
struct LoadedLink {
    IShellLinkA *link = nullptr;
    IPersistFile *file = nullptr;
    // Stays a failure when the object cannot be created, so a test that asserts on the result
    // stops before it uses a null link.
    HRESULT result = E_FAIL;
    // Both classes used here answer to IShellLinkA, so the same helper opens .lnk and .url files;
    // cls chooses which.
    explicit LoadedLink(const std::string &path, REFCLSID cls = CLSID_ShellLink)
    {
        // Initialisations nest, so this works inside a test that has already made its own. An
        // early return below still leaves a constructed object, and the destructor undoes this
        // call.
        CoInitialize(nullptr);
        if (FAILED(CoCreateInstance(cls, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&link))) return;
        link->QueryInterface(IID_IPersistFile, (void **)&file);
        std::vector<WCHAR> w = Wide(path);
        result = file->Load(w.data(), STGM_READWRITE);
    }
    ~LoadedLink()
    {
        // The interfaces go before CoUninitialize, because COM objects must not be used once COM
        // is shut down on the thread.
        if (file) file->Release();
        if (link) link->Release();
        CoUninitialize();
    }
    // Serves the getters that take just a buffer and its size, such as GetArguments. GetPath and
    // GetIconLocation have more parameters and are called directly.
    std::string Get(HRESULT (STDMETHODCALLTYPE IShellLinkA::*getter)(LPSTR, int))
    {
        // Starts empty, so a getter that writes nothing gives "" and not stray bytes.
        char buf[1024] = "";
        (link->*getter)(buf, sizeof buf);
        return buf;
    }
};

// lnkinfo (liblnk, installed with the project's packages) reads the same file independently; true when it
// ran and accepted the file.
bool RunLnkinfo(const std::string &file, std::map<std::string, std::string> &fields)
{
    // A missing tool fails the test instead of skipping it, so the independent check cannot drop
    // out unnoticed.
    if (access("/usr/bin/lnkinfo", X_OK) != 0) {
        ADD_FAILURE() << "lnkinfo is missing: install liblnk-utils (scripts/debian-packages.txt)";
        return false;
    }
    std::string out = tvtest::NewFolder("lnkinfo") + "/out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's standard output goes to the file; what it prints to standard error still
    // appears with the test's own output.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv needs writable characters, hence the copies of the file and program names. The null
    // pointer ends the list.
    std::string name = file;
    char prog[] = "lnkinfo";
    std::vector<char *> argv{prog, name.data(), nullptr};
    pid_t pid;
    // posix_spawn returns the error number itself, and pid is meaningful only when that is 0.
    int err = posix_spawn(&pid, "/usr/bin/lnkinfo", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return false;
    int status;
    waitpid(pid, &status, 0);
    std::string text = tvtest::ReadFile(out);
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find('\n', i);
        // A last line without a line break ends at the end of the text; i then passes the size and
        // the loop stops.
        if (e == std::string::npos) e = text.size();
        std::string line = text.substr(i, e - i);
        i = e + 1;
        // The first ": " divides label from value, so later ones stay in the value, and the colon
        // of "C:\\Config" does not divide because no space follows it. With the blanks around the
        // label trimmed, "\tLocal path\t: C:\\a.exe" is kept as "Local path" with "C:\\a.exe".
        size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string label = line.substr(0, colon);
        while (!label.empty() && (label.back() == '\t' || label.back() == ' ')) label.pop_back();
        size_t start = label.find_first_not_of("\t ");
        if (start == std::string::npos) continue;
        // A label that comes twice keeps its last value.
        fields[label.substr(start)] = line.substr(colon + 2);
    }
    // A child ended by a signal has no exit code and counts as a refusal.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Walks the saved file from the header to its last byte with offsets read from the file itself,
// then compares what lnkinfo finds in it.
TEST(ShellLinks, TheFileFollowsTheDocumentedLayout)
{
    std::string folder = compat::WindowsPath(tvtest::NewFolder("links"));
    std::string target = folder + "\\Talvera\\VI32.exe";
    // These ten bytes are the target size expected in the header below.
    tvtest::WriteFile(compat::LinuxPath(folder) + "/Talvera/VI32.exe", "MZ program");
    std::string link = folder + "\\Grup\\1 Talvera.lnk";
    fs::create_directories(compat::LinuxPath(folder + "\\Grup"));
    ASSERT_EQ(MakeLink(target, "/DT=C:\\Config /UNINSTALL", link, "C:\\Config", SW_SHOWMAXIMIZED), S_OK);

    std::string b = tvtest::ReadFile(compat::LinuxPath(link));
    // Asserted, so that the fixed header offsets read below lie within the string.
    ASSERT_GE(b.size(), 0x4Cu);
    EXPECT_EQ(tvtest::ReadLE32(b, 0), 0x4Cu);
    // CLSID_ShellLink as it lies in the file: its first three fields are little-endian, so
    // 0x00021401 begins 01 14 02 00.
    const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(memcmp(b.data() + 4, clsid, 16), 0);
    uint32_t flags = tvtest::ReadLE32(b, 20);
    // HasLinkInfo, HasRelativePath, HasWorkingDir, HasArguments, IsUnicode; no item list, no name.
    EXPECT_EQ(flags, 0x2u | 0x8u | 0x10u | 0x20u | 0x80u);
    EXPECT_EQ(tvtest::ReadLE32(b, 24), DWORD(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(tvtest::ReadLE32(b, 52), 10u); // the target's size
    EXPECT_EQ(tvtest::ReadLE32(b, 60), 3u);  // SW_SHOWMAXIMIZED

    // LinkInfo right after the header: a local base path on a fixed volume.
    size_t info = 0x4C;
    uint32_t info_size = tvtest::ReadLE32(b, info);
    // The size of the LinkInfo header without the optional Unicode offsets, which would make it
    // larger.
    EXPECT_EQ(tvtest::ReadLE32(b, info + 4), 0x1Cu);
    EXPECT_EQ(tvtest::ReadLE32(b, info + 8), 1u); // VolumeIDAndLocalBasePath
    // Offsets in this block count from its own start, not from the start of the file.
    size_t volume = info + tvtest::ReadLE32(b, info + 12);
    EXPECT_EQ(tvtest::ReadLE32(b, volume + 4), 3u); // DRIVE_FIXED
    EXPECT_EQ(std::string(b.c_str() + info + tvtest::ReadLE32(b, info + 16)), target);
    // The common path suffix is empty because the local base path already holds the whole target.
    EXPECT_EQ(std::string(b.c_str() + info + tvtest::ReadLE32(b, info + 24)), "");

    // String data: count of UTF-16 units, then the units; relative path, working folder, arguments.
    size_t at = info + info_size;
    std::vector<std::string> texts;
    for (int i = 0; i < 3; i++) {
        uint16_t n = tvtest::ReadLE16(b, at);
        std::string t;
        // Dropping the high byte loses nothing here, as the three texts are plain ASCII.
        for (uint16_t k = 0; k < n; k++) t += char(tvtest::ReadLE16(b, at + 2 + 2 * k));
        texts.push_back(t);
        // Two bytes for the count and two for each unit: "C:\\Config" has 9 units, so at moves on
        // by 20. There is no terminator to skip.
        at += 2 + 2 * size_t(n);
    }
    // Relative to the link's own folder: up from Grup, then down into Talvera.
    EXPECT_EQ(texts[0], "..\\Talvera\\VI32.exe");
    EXPECT_EQ(texts[1], "C:\\Config");
    EXPECT_EQ(texts[2], "/DT=C:\\Config /UNINSTALL");
    EXPECT_EQ(tvtest::ReadLE32(b, at), 0u); // terminal block
    // The terminal block's four bytes are the last in the file.
    EXPECT_EQ(at + 4, b.size());

    std::map<std::string, std::string> lnk;
    ASSERT_TRUE(RunLnkinfo(compat::LinuxPath(link), lnk)) << "lnkinfo rejects our file";
    {
        EXPECT_EQ(lnk["Local path"], target);
        EXPECT_EQ(lnk["Relative path"], "..\\Talvera\\VI32.exe");
        EXPECT_EQ(lnk["Working directory"], "C:\\Config");
        EXPECT_EQ(lnk["Command line arguments"], "/DT=C:\\Config /UNINSTALL");
    }
}

// A link saved through the setters is loaded, given an icon and saved over itself; a second object
// then reads the file, so its values come from the disk and not from the first object's memory.
TEST(ShellLinks, ALinkReadsBackAndTakesANewIcon)
{
    std::string folder = compat::WindowsPath(tvtest::NewFolder("readback"));
    // Accented texts travel as UTF-16 and come back in Windows-1252.
    std::string target = folder + "\\Programes\\Veid\xe0.exe";
    std::string link = folder + "\\2 Veidata.lnk";
    // 0x80 is the euro sign in Windows-1252 but U+20AC in UTF-16, so a byte merely widened or cut
    // would not survive the trip.
    ASSERT_EQ(MakeLink(target, "\"a b\" \x80", link, folder, SW_SHOWNORMAL), S_OK);
    {
        LoadedLink l(link);
        ASSERT_EQ(l.result, S_OK);
        EXPECT_EQ(l.Get(&IShellLinkA::GetWorkingDirectory), folder);
        EXPECT_EQ(l.Get(&IShellLinkA::GetArguments), "\"a b\" \x80");
        char path[MAX_PATH];
        WIN32_FIND_DATAA fd;
        // The target file was never made, so the path and the name in fd have to come from the
        // link alone.
        EXPECT_EQ(l.link->GetPath(path, sizeof path, &fd, 0), S_OK);
        EXPECT_EQ(std::string(path), target);
        EXPECT_STREQ(fd.cFileName, "Veid\xe0.exe");
        int show = 0;
        l.link->GetShowCmd(&show);
        EXPECT_EQ(show, SW_SHOWNORMAL);
        // The icon change: set it on the loaded link and save it over itself.
        EXPECT_EQ(l.link->SetIconLocation(target.c_str(), 0), S_OK);
        // S_OK means there are changes not yet saved; an unchanged object would answer S_FALSE.
        EXPECT_EQ(l.file->IsDirty(), S_OK);
        // A null name saves to the file the object was loaded from.
        EXPECT_EQ(l.file->Save(nullptr, TRUE), S_OK);
    }
    LoadedLink again(link);
    ASSERT_EQ(again.result, S_OK);
    char icon[MAX_PATH];
    // Starts at a value the link does not hold, so the 0 expected below must have been read.
    int index = -1;
    EXPECT_EQ(again.link->GetIconLocation(icon, sizeof icon, &index), S_OK);
    EXPECT_EQ(std::string(icon), target);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(again.Get(&IShellLinkA::GetArguments), "\"a b\" \x80");
    LPOLESTR current = nullptr;
    EXPECT_EQ(again.file->GetCurFile(&current), S_OK);
    char name[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, current, -1, name, sizeof name, nullptr, nullptr);
    EXPECT_EQ(std::string(name), link);
    // GetCurFile allocates the name for its caller, who frees it with the COM task allocator.
    CoTaskMemFree(current);
}

// Gives the fields different values, so that two swapped in the record would show, and covers the
// network form of the target, which the first test does not reach.
TEST(ShellLinks, NetworkTargetsAndTheWholeRecordRoundTrip)
{
    compat::ShellLinkData d;
    d.target = "\\\\servidor\\programes\\Talvera\\VI32.exe";
    d.description = "Talvera \x80";
    d.relative_path = ".\\VI32.exe";
    d.working_dir = "\\\\servidor\\config";
    d.arguments = "/DT=x";
    d.icon_location = "C:\\icons.dll";
    // Negative, so the index has to come back as a signed number.
    d.icon_index = -3;
    d.show_command = 7;
    d.hotkey = 0x0241;
    // The two 32-bit halves differ, so losing or swapping one would show.
    d.write_time = 0x01D0000012345678ULL;
    std::string bytes = compat::FormatShellLink(d);
    compat::ShellLinkData r;
    std::string error;
    ASSERT_TRUE(compat::ParseShellLink(bytes, r, &error)) << error;
    EXPECT_EQ(r.target, d.target);
    EXPECT_EQ(r.description, d.description);
    EXPECT_EQ(r.relative_path, d.relative_path);
    EXPECT_EQ(r.working_dir, d.working_dir);
    EXPECT_EQ(r.arguments, d.arguments);
    EXPECT_EQ(r.icon_location, d.icon_location);
    EXPECT_EQ(r.icon_index, -3);
    EXPECT_EQ(r.show_command, 7u);
    EXPECT_EQ(r.hotkey, 0x0241);
    EXPECT_EQ(r.write_time, d.write_time);
    // The share is in the network link, the rest in the common suffix.
    size_t info = 0x4C;
    // 2 marks a network link in place of the volume and local base path that the first test finds
    // with 1.
    EXPECT_EQ(tvtest::ReadLE32(bytes, info + 8), 2u);
    size_t cnrl = info + tvtest::ReadLE32(bytes, info + 20);
    // This offset counts from the start of the network block, the suffix offset below from the
    // start of LinkInfo. The two texts joined by a backslash give the target again.
    EXPECT_EQ(std::string(bytes.c_str() + cnrl + tvtest::ReadLE32(bytes, cnrl + 8)), "\\\\servidor\\programes");
    EXPECT_EQ(std::string(bytes.c_str() + info + tvtest::ReadLE32(bytes, info + 24)), "Talvera\\VI32.exe");

    // Show commands other than the three the format knows are written as the normal one.
    d.show_command = 5;
    ASSERT_TRUE(compat::ParseShellLink(compat::FormatShellLink(d), r, nullptr));
    EXPECT_EQ(r.show_command, 1u);
    // and are read so, as Windows reads them: a link reads back as it is written again.
    std::string otra = bytes;
    for (uint32_t show : {0u, 5u, 0x780065u}) {
        // Overwrites the show command at offset 60, low byte first: 0x780065 becomes 65 00 78 00.
        // The bytes are patched by hand because FormatShellLink would already have replaced such a
        // value.
        for (int i = 0; i < 4; i++) otra[60 + i] = char(show >> (8 * i));
        ASSERT_TRUE(compat::ParseShellLink(otra, r, nullptr)) << show;
        EXPECT_EQ(r.show_command, 1u) << show;
    }

    std::string file = tvtest::NewFolder("unc") + "/net.lnk";
    tvtest::WriteFile(file, bytes);
    std::map<std::string, std::string> lnk;
    ASSERT_TRUE(RunLnkinfo(file, lnk)) << "lnkinfo rejects our file";
    {
        EXPECT_EQ(lnk["Network path"], "\\\\servidor\\programes\\Talvera\\VI32.exe");
        // The euro sign again, as lnkinfo prints it in UTF-8.
        EXPECT_EQ(lnk["Description"], "Talvera \xe2\x82\xac");
        EXPECT_EQ(lnk["Icon location"], "C:\\icons.dll");
    }
}

TEST(ShellLinks, DamagedFilesAreRefused)
{
    compat::ShellLinkData d;
    d.target = "C:\\a.exe";
    d.arguments = "x";
    std::string good = compat::FormatShellLink(d);
    // A copy of the good link with one 32-bit field replaced, low byte first: with(0, 0x4D) turns
    // the leading 4C 00 00 00 into 4D 00 00 00. The good bytes stay intact for the next case.
    auto with = [&](size_t at, uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; i++) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    // Each case breaks one thing. Cutting 7 bytes takes the 4-byte terminal block and 3 bytes of
    // the text before it; the item list claims 0xFFFF bytes where 3 follow.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header cut", good.substr(0, 40)},
        {"header size", with(0, 0x4D)},
        {"class", with(4, 0x12345678)},
        {"link information past the end", with(0x4C, 0x7FFFFFF0)},
        {"base path offset past the block", with(0x4C + 16, 0x1000)},
        {"texts cut", good.substr(0, good.size() - 7)},
        {"item list past the end", with(20, 0x1).substr(0, 0x4C) + std::string("\xff\xff", 2) + "abc"},
    };
    for (const Case &c : cases) {
        compat::ShellLinkData out;
        // New for each case, so a message left by an earlier one cannot pass for this one's.
        std::string error;
        EXPECT_FALSE(compat::ParseShellLink(c.bytes, out, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }

    std::string folder = tvtest::NewFolder("damaged");
    tvtest::WriteFile(folder + "/bad.lnk", "not a link at all");
    LoadedLink bad(compat::WindowsPath(folder + "/bad.lnk"));
    // A file that is there but is no link, and one that is not there, must give different errors.
    EXPECT_EQ(bad.result, STG_E_INVALIDHEADER);
    LoadedLink missing(compat::WindowsPath(folder + "/missing.lnk"));
    EXPECT_EQ(missing.result, STG_E_FILENOTFOUND);
}

TEST(ShellLinks, ComNeedsInitialisationAndKnowsItsClasses)
{
    IShellLinkA *sl = nullptr;
    // Holds only while the tests run before this one on the same thread have left COM
    // uninitialised.
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&sl),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE still counts as an initialisation, which is why the test ends with two
    // CoUninitialize calls.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    const CLSID unknown = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&sl), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(sl, nullptr);
    IUniformResourceLocatorA *url = nullptr;
    // The class is known here but lacks the interface, which is a different error from the unknown
    // class above.
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUniformResourceLocatorA,
                               (void **)&url),
              E_NOINTERFACE);

    // Saving into a folder that does not exist fails and writes nothing.
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&sl), S_OK);
    IPersistFile *pf = nullptr;
    ASSERT_EQ(sl->QueryInterface(IID_IPersistFile, (void **)&pf), S_OK);
    CLSID id;
    EXPECT_EQ(pf->GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualCLSID(id, CLSID_ShellLink));
    sl->SetPath("C:\\x.exe");
    std::vector<WCHAR> w = Wide("C:\\No Such Group\\x.lnk");
    EXPECT_EQ(pf->Save(w.data(), TRUE), STG_E_PATHNOTFOUND);
    // Save must not create the missing folder on its way to failing.
    EXPECT_FALSE(fs::exists(compat::LinuxPath("C:\\No Such Group")));
    pf->Release();
    sl->Release();
    CoUninitialize();
    CoUninitialize();
}

TEST(InternetShortcuts, TheShortcutIsItsIniText)
{
    std::string folder = compat::WindowsPath(tvtest::NewFolder("url"));
    std::string path = folder + "\\3 Talvera web site.url";
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IUniformResourceLocatorA *url = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER, IID_IUniformResourceLocatorA,
                               (void **)&url),
              S_OK);
    // A line break would add lines of its own to the file.
    EXPECT_EQ(url->SetURL("https://example.org/\r\n[Evil]", 0), URL_E_INVALID_SYNTAX);
    EXPECT_EQ(url->SetURL("www.example.org/talvera", IURL_SETURL_FL_GUESS_PROTOCOL), S_OK);
    IShellLinkA *sl = nullptr;
    // The three interfaces belong to one object: what is set through the URL and link interfaces
    // is saved together through IPersistFile.
    ASSERT_EQ(url->QueryInterface(IID_IShellLinkA, (void **)&sl), S_OK);
    EXPECT_EQ(sl->SetWorkingDirectory("C:\\Config"), S_OK);
    EXPECT_EQ(sl->SetShowCmd(SW_SHOWMAXIMIZED), S_OK);
    IPersistFile *pf = nullptr;
    ASSERT_EQ(url->QueryInterface(IID_IPersistFile, (void **)&pf), S_OK);
    std::vector<WCHAR> w = Wide(path);
    EXPECT_EQ(pf->Save(w.data(), FALSE), S_OK);
    EXPECT_EQ(pf->SaveCompleted(w.data()), S_OK);
    EXPECT_EQ(tvtest::ReadFile(compat::LinuxPath(path)),
              "[InternetShortcut]\r\nURL=http://www.example.org/talvera\r\nWorkingDirectory=C:\\Config\r\n"
              "ShowCommand=3\r\n");
    pf->Release();
    sl->Release();
    url->Release();

    // The icon change keeps the rest, and other sections of the file stay.
    std::string linux = compat::LinuxPath(path);
    // A section the shortcut does not use, added by hand to see that the next save carries it
    // over.
    tvtest::WriteFile(linux, tvtest::ReadFile(linux) + "[Other]\r\nkept=1\r\n");
    {
        LoadedLink l(path, CLSID_InternetShortcut);
        ASSERT_EQ(l.result, S_OK);
        char buf[MAX_PATH];
        // For an internet shortcut the link's path is its URL.
        EXPECT_EQ(l.link->GetPath(buf, sizeof buf, nullptr, 0), S_OK);
        EXPECT_STREQ(buf, "http://www.example.org/talvera");
        EXPECT_EQ(l.link->SetIconLocation("C:\\Talvera\\VI32.exe", 1), S_OK);
        EXPECT_EQ(l.file->Save(nullptr, TRUE), S_OK);
    }
    // The icon lines join the end of the shortcut's own section, before [Other], and the earlier
    // lines keep their order.
    EXPECT_EQ(tvtest::ReadFile(linux), "[InternetShortcut]\r\nURL=http://www.example.org/talvera\r\n"
                                       "WorkingDirectory=C:\\Config\r\nShowCommand=3\r\nIconIndex=1\r\n"
                                       "IconFile=C:\\Talvera\\VI32.exe\r\n[Other]\r\nkept=1\r\n");
    CoUninitialize();
}

// Mail through outside senders: stand-in programs named as the senders record the arguments they get, the
// options file they are pointed to and its permissions; the credentials never reach their command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cgi/correu.h"
#include "testenv.h"

namespace {

// A stand-in sender: writes its arguments one per line to registre.txt, and the mode and text of the file
// after "-of" (a path in the Windows form, drive Z: being the root) to opcions.txt; exits with 7.
void EscriuSubstitut(const std::string &carpeta, const std::string &nom)
{
    // The script finds its folder through $0, so blat.exe and cmail.exe in one folder share
    // registre.txt, which is emptied at the start of a run and shows the last run alone.
    // opcions.txt is written only when an argument follows "-of"; a run without it leaves the
    // earlier text in place, so read it only after a run that passes one. The file is copied while
    // the sender is still running, since the caller may remove it afterwards.
    tvtest::WriteFile(carpeta + "/" + nom,
                      "#!/bin/sh\n"
                      "d=$(dirname \"$0\")\n"
                      ": > \"$d/registre.txt\"\n"
                      "prev=\n"
                      "for a in \"$@\"; do\n"
                      "  printf '%s\\n' \"$a\" >> \"$d/registre.txt\"\n"
                      "  if [ \"$prev\" = -of ]; then\n"
                      "    f=$(printf '%s' \"$a\" | sed 's|^Z:||; s|\\\\|/|g')\n" // the sender gets the Windows form
                      "    stat -c %a \"$f\" > \"$d/opcions.txt\"; cat \"$f\" >> \"$d/opcions.txt\"\n"
                      "  fi\n"
                      "  prev=$a\n"
                      "done\n"
                      "exit 7\n");
    tvtest::RunCommand("chmod +x '" + carpeta + "/" + nom + "'");
}

class CorreuExtern : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        // Tests look at the last of User().boxes for the message shown, so what earlier work left
        // there must not be mistaken for theirs.
        tvtest::ResetUser();
        carpeta = tvtest::NewFolder("remitents");
        EscriuSubstitut(carpeta, "blat.exe");
        EscriuSubstitut(carpeta, "cmail.exe");
        w = tvtest::W(carpeta);
    }
    // One element per line of registre.txt: an argument that itself held a line end would come
    // back as several elements.
    std::vector<std::string> Arguments() const
    {
        return tvtest::CommandOutputLines("cat '" + carpeta + "/registre.txt'");
    }
    // The first line is the octal mode that stat printed, the rest is the options file as it stood
    // during the run.
    std::string Opcions() const { return tvtest::ReadFile(carpeta + "/opcions.txt"); }
    // Looks for the text inside the arguments, not for a whole argument equal to it, so a secret
    // glued to an option such as "-host:" would be found too. A short text can also match by
    // chance within a longer one.
    bool Conte(const std::string &text) const
    {
        for (const std::string &a : Arguments())
            if (a.find(text) != std::string::npos) return true;
        return false;
    }
    std::string carpeta, w;
};

TEST_F(CorreuExtern, BlatWithoutServer)
{
    // The flags ask for STARTTLS, yet without a server the mail goes to blat: the options come in
    // its form, name and value as separate arguments, and neither a server nor port 25 appears.
    EXPECT_EQ(EnviaCorreuText(w.c_str(), "hello \"world\"", "a@b.cat", "Subject line", "me@x.cat", nullptr, 25,
                              nullptr, nullptr, CORREU_STARTTLS),
              7);
    // The body holds a blank and double quotes and must still arrive as one argument with its
    // quotes, which checks the quoting of the command line.
    const std::vector<std::string> esperat = {"-", "-body", "hello \"world\"", "-t", "a@b.cat", "-s", "Subject line",
                                              "-f", "me@x.cat", "-try", "3", "-q"};
    EXPECT_EQ(Arguments(), esperat);
}

TEST_F(CorreuExtern, BlatCredentialsTravelInAPrivateFile)
{
    ASSERT_EQ(EnviaCorreuFitxer(w.c_str(), "cos.txt", "a@b.cat", "S", "me@x.cat", "smtp.x.cat", 587, "usuari",
                                "s3cr3t pw", 0),
              7);
    std::vector<std::string> args = Arguments();
    ASSERT_GE(args.size(), 2u);
    // The list stops at "-of" because the path after it is not known beforehand; the last argument
    // is read from args.back() instead.
    const std::vector<std::string> inici = {"cos.txt", "-t", "a@b.cat", "-s", "S", "-f", "me@x.cat", "-try", "3",
                                            "-server", "smtp.x.cat", "-q", "-of"};
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + static_cast<long>(inici.size())), inici);
    EXPECT_FALSE(Conte("s3cr3t"));
    EXPECT_FALSE(Conte("usuari"));
    // Mode 600 leaves the file to its owner alone. An option and its value take a line each, so
    // the blank in "s3cr3t pw" needs no quotes.
    EXPECT_EQ(Opcions(), "600\n-u\nusuari\n-pw\ns3cr3t pw\n") << args.back();
    EXPECT_NE(tvtest::RunCommand("test -e '" + args.back() + "'"), 0) << "the options file is removed after the run";
    // A user without a password: the server alone.
    ASSERT_EQ(EnviaCorreuFitxer(w.c_str(), "cos.txt", "a@b.cat", "S", "me@x.cat", "smtp.x.cat", 587, "usuari", nullptr, 0),
              7);
    EXPECT_TRUE(Conte("-server"));
    EXPECT_FALSE(Conte("-u"));
    EXPECT_FALSE(Conte("-of"));
}

// Each option takes one line of the options file: a server, user name or password holding a line end or any
// other control character is refused before anything runs, so it can add no option of its own there.
TEST_F(CorreuExtern, ControlCharactersInCredentialsAreRefused)
{
    // The rows put a control character in the server, the user name or the password in turn, under
    // flags that lead to different senders. 0x7F is tested because it lies above the printable
    // characters, where a check for codes below 32 would miss it. The last row has no password, so
    // the name would not be used, and it is refused all the same.
    const struct {
        const char *servidor, *usuari, *contrasenya;
        uint32_t flags;
    } casos[] = {
        {"smtp.x.cat", "u\n-attach\n/etc/passwd", "pw", 0},
        {"smtp.x.cat", "u", "pw\n-log\n/tmp/x", 0},
        {"smtp.x.cat", "u", "pw\r", CORREU_STARTTLS},
        {"smtp.x.cat\n-attach /etc/passwd", "u", "pw", CORREU_STARTTLS},
        {"smtp.x.cat", "u\x01", "pw", CORREU_CMAIL_SENSE_TLS},
        {"smtp.x.cat", "u", "p\x7Fw", 0},
        {"smtp.x.cat", "u\t", nullptr, 0},
    };
    for (const auto &c : casos) {
        tvtest::ResetUser();
        // Without this, a record left by an earlier run would look as if the sender had run for
        // this case.
        tvtest::RunCommand("rm -f '" + carpeta + "/registre.txt'");
        EXPECT_EQ(EnviaCorreuText(w.c_str(), "cos", "a@b.cat", "S", "me@x.cat", c.servidor, 587, c.usuari, c.contrasenya,
                                  c.flags),
                  1);
        ASSERT_FALSE(tvtest::User().boxes.empty());
        EXPECT_EQ(tvtest::User().boxes.back().text, "The mail server, user name or password holds a control character.");
        EXPECT_NE(tvtest::RunCommand("test -e '" + carpeta + "/registre.txt'"), 0) << "the sender ran";
    }
    // Blanks and any printable character stay the user's own.
    EXPECT_EQ(EnviaCorreuText(w.c_str(), "cos", "a@b.cat", "S", "me@x.cat", "smtp.x.cat", 587, "u s@r", "p w:\"'", 0), 7);
    // Quotes and colons reach the options file as typed, with no escaping added.
    EXPECT_EQ(Opcions(), "600\n-u\nu s@r\n-pw\np w:\"'\n");
}

TEST_F(CorreuExtern, CmailOptionsAndHost)
{
    // CORREU_CMAIL_SENSE_TLS picks cmail even without a user. Its options join name and value with
    // a colon, and port 0 adds no port to the host.
    ASSERT_EQ(EnviaCorreuText(w.c_str(), "cos", "a@b.cat", "S", "me@x.cat", "smtp.x.cat", 0, nullptr, nullptr,
                              CORREU_CMAIL_SENSE_TLS),
              7);
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"-body:cos", "-to:a@b.cat", "-subject:S", "-from:me@x.cat",
                                                     "-host:smtp.x.cat"}));
    // cmail takes the credentials within "-host:", so here the whole option moves to the private
    // file, while "-starttls" stays on the command line.
    ASSERT_EQ(EnviaCorreuText(w.c_str(), "cos", "a@b.cat", "S", "me@x.cat", "smtp.x.cat", 587, "u1", "pw1",
                              CORREU_STARTTLS),
              7);
    EXPECT_TRUE(Conte("-starttls"));
    EXPECT_FALSE(Conte("pw1"));
    EXPECT_FALSE(Conte("u1"));
    EXPECT_EQ(Opcions(), "600\n-host:u1:pw1@smtp.x.cat:587\n");
    // The composed options are allocated strings that the caller frees. Without user and password
    // the "u:p@" part goes, and port 0 drops ":587".
    char *h = ComposaOpcioHostCorreu("u", "p", "s", 587);
    EXPECT_STREQ(h, "-host:u:p@s:587");
    free(h);
    h = ComposaOpcioHostCorreu(nullptr, nullptr, "s", 0);
    EXPECT_STREQ(h, "-host:s");
    free(h);
    h = ComposaOpcioCorreu("to", "a@b");
    EXPECT_STREQ(h, "-to:a@b");
    free(h);
}

TEST_F(CorreuExtern, HtmlMailEmbedsAtMostTwentyPlainFiles)
{
    const std::string imatges = tvtest::NewFolder("imatges_correu");
    // Twenty-five images, im100.png to im124.png, five over the limit; the subfolder made next
    // must not be taken for an image.
    for (int i = 0; i < 25; i++) tvtest::WriteFile(imatges + "/im" + std::to_string(100 + i) + ".png", "x");
    tvtest::RunCommand("mkdir '" + imatges + "/subcarpeta'");
    ASSERT_EQ(EnviaCorreu(w.c_str(), "cos.htm", tvtest::W(imatges).c_str(), "alt.txt", "a@b.cat", "S", "me@x.cat",
                          nullptr, 0, nullptr, nullptr, 0),
              7);
    int embed = 0;
    for (const std::string &a : Arguments()) embed += a == "-embed";
    EXPECT_EQ(embed, 20);
    EXPECT_FALSE(Conte("subcarpeta"));
    EXPECT_TRUE(Conte("-alttextf"));
    // The same mail through cmail: the limit of twenty must hold there too, now counted by the
    // arguments that begin with "-ai:".
    ASSERT_EQ(EnviaCorreu(w.c_str(), "cos.htm", tvtest::W(imatges).c_str(), "alt.txt", "a@b.cat", "S", "me@x.cat",
                          "srv", 0, nullptr, nullptr, CORREU_STARTTLS),
              7);
    EXPECT_TRUE(Conte("-body-html:cos.htm"));
    EXPECT_TRUE(Conte("-body-file:alt.txt"));
    int ai = 0;
    for (const std::string &a : Arguments()) ai += a.rfind("-ai:", 0) == 0;
    EXPECT_EQ(ai, 20);
}

TEST_F(CorreuExtern, MissingSenderIsReported)
{
    // blat.exe stays in the folder, so the result 1 also shows that the other sender is not tried
    // in its place.
    tvtest::RunCommand("rm '" + carpeta + "/cmail.exe'");
    EXPECT_EQ(EnviaCorreuText(w.c_str(), "cos", "a@b", "S", "me@x", "srv", 0, nullptr, nullptr, CORREU_STARTTLS), 1);
    ASSERT_FALSE(tvtest::User().boxes.empty());
    EXPECT_NE(tvtest::User().boxes.back().text.find("Cannot find program cmail.exe in"), std::string::npos)
        << tvtest::User().boxes.back().text;
}

} // namespace

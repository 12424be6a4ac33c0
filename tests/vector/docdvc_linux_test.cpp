// A documentation file rewritten under a file-size limit (setrlimit): the write fails half-way, the failure
// is shown and returned, and the old file stays whole with nothing left beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>

#include "ajuts_vector.h"
#include "file_size_limit.h"
#include "testenv.h"
#include "metadata/docdvc.h"

namespace fs = std::filesystem;

namespace {

// Checks that rewriting documentation files under a 4096-byte limit fails without harming the
// files already there. Both files are written before the limit applies; inside the limited call
// one record writer and two single-key editors must return their error codes. Afterwards the
// contents are compared with the originals and the folder is searched for leftovers.
class DocLimit : public vectest::Carpeta {
protected:
    DocLimit() : Carpeta("doclimit") {}
};

TEST_F(DocLimit, AFailedRewriteLeavesTheOldFile)
{
    // At 5000 bytes the second file is already above the limit, so a rewrite that keeps its
    // content cannot succeed, even for one short key.
    const std::string vell = "file title  : old\r\n", gran(5000, 'g');
    tvtest::WriteFile(dir + "/a.dva", vell);
    tvtest::WriteFile(dir + "/big.doc", gran);
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(4096, [&] {
                  DOC_VECTOR *d = (DOC_VECTOR *)calloc(1, sizeof(DOC_VECTOR));
                  strcpy(d->TipusObjecte, "arc");
                  d->UnitatDistancia = 1;
                  AssignaTitolDocVector(d, "new");
                  // 200 comments of 200 characters make 40000 bytes, about ten times the limit.
                  for (int i = 0; i < 200; i++) AfegeixComentariDocVector(d, std::string(200, 'c').c_str());
                  EXPECT_EQ(EscriuDocVector(d, tvtest::W(dir + "/a").c_str(), ".arc"), 4);
                  EXPECT_NE(Caixes().find("Write error in file"), std::string::npos) << Caixes();
                  EXPECT_NE(Caixes().find("a.dva"), std::string::npos) << Caixes();
                  EXPECT_EQ(EscriuValorDoc(tvtest::W(dir + "/big").c_str(), ".doc", "k", "v", 1), 1);
                  EXPECT_EQ(CanviaValorClauDoc(tvtest::W(dir + "/big.doc").c_str(), "k", "v", true), 1);
                  AlliberaDocVector(d);
              }),
              0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/a.dva"), vell);
    EXPECT_EQ(tvtest::ReadFile(dir + "/big.doc"), gran);
    int fitxers = 0;
    // Each regular file adds 1, so a temporary file left behind would make the sum 3.
    for (auto &e : fs::directory_iterator(dir)) fitxers += e.is_regular_file();
    EXPECT_EQ(fitxers, 2);
}

} // namespace

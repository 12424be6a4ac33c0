// Fuzzes the picture header readers: the input is written as a JPEG, PNG, GIF, BMP and TIFF file in turn
// and each reader takes its size from it; a bad header must end as an error code.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "compat/paths.h"
#include "compat/ui.h"
#include "jpeg/jpeg_qx.h"
#include "raster/midesimg.h"
#include "raster/png_qx.h"
#include "tiff/libtif.h"

namespace {

// The scratch folder of this process, removed at exit.
struct Rascunys {
    std::string carpeta;
    Rascunys()
    {
        carpeta = (std::filesystem::temp_directory_path() / "fuzz_imatges_XXXXXX").string();
        if (!mkdtemp(carpeta.data())) std::abort();
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
    }
    ~Rascunys()
    {
        std::error_code ec;
        std::filesystem::remove_all(carpeta, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Rascunys r;
    for (const char *ext : {"jpg", "png", "gif", "bmp", "tif"}) {
        std::string cami = r.carpeta + "/f." + ext;
        {
            std::ofstream out(cami, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
        }
        std::string nom = compat::WindowsPath(cami);
        int32_t w, h, c;
        double x, y;
        DonaMidesImatge(nom.c_str(), &w, &h);
        if (ext[0] == 'j') DonaInfoImatgeJPEG(nom.c_str(), &w, &h, &c, &x, &y);
        if (ext[0] == 'p') DonaInfoImatgePNG(nom.c_str(), &w, &h, &c, &x, &y);
        if (ext[0] == 't') {
            DonaInfoImatgeTIFF(nom.c_str(), &w, &h, &c, &x, &y, 1);
            DonaTipusDadaTIFF(nom.c_str(), 0, 1);
        }
    }
    return 0;
}

// The plain parse the profile and metadata benchmarks compare with: GLib's key file, every value of every
// group looked up one by one, as a reader of the whole file does.
#pragma once

#include <glib.h>

#include <cstdlib>
#include <cstring>

namespace tvbench {

// The total length of the values of the key file at `cami` (a Linux path); aborts when it cannot be read.
inline size_t LlegeixTotGLib(const char *cami)
{
    GKeyFile *k = g_key_file_new();
    if (!g_key_file_load_from_file(k, cami, G_KEY_FILE_NONE, nullptr)) abort();
    size_t suma = 0;
    gsize ng = 0;
    gchar **grups = g_key_file_get_groups(k, &ng);
    for (gsize g = 0; g < ng; g++) {
        gsize nc = 0;
        gchar **claus = g_key_file_get_keys(k, grups[g], &nc, nullptr);
        for (gsize c = 0; c < nc; c++) {
            gchar *v = g_key_file_get_value(k, grups[g], claus[c], nullptr);
            suma += v ? strlen(v) : 0;
            g_free(v);
        }
        g_strfreev(claus);
    }
    g_strfreev(grups);
    g_key_file_free(k);
    return suma;
}

} // namespace tvbench

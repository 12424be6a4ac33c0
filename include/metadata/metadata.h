// The REL reader and writer of the metadata record and their conventions (module "metadata"). So far:
// the metadata identifier.
#pragma once

#define MIDA_NOM_FILE_IDENTIFIER 248

// A new metadata identifier for a file: its name without folder or extension (at most 248 characters),
// "_" and five random digits, in a static buffer valid until the next call. Within one process no
// identifier is given twice.
const char *GeneraFileIdentifier(const char *nom);

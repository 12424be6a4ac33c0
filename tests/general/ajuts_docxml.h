// What the XML document tests share: a document that frees itself.
#pragma once

#include "general/docxml.h"
#include "testenv.h"

namespace {

using tvtest::W;

struct Document {
    DOCUMENT_XML d;
    Document() { InicialitzaDocumentXML(&d); }
    ~Document() { AlliberaDocumentXML(&d); }
};

} // namespace

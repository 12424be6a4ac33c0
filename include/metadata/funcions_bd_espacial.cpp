// The spatial-database layer's functions as handed over at start-up; none before.
#include "metadata/funcions_bd_espacial.h"

FUNCIONS_BD_ESPACIAL_METADADES FuncionsBDEspacialMetadades = {};

void EstableixFuncionsBDEspacialMetadades(const FUNCIONS_BD_ESPACIAL_METADADES *funcions)
{
    FuncionsBDEspacialMetadades = funcions ? *funcions : FUNCIONS_BD_ESPACIAL_METADADES{};
}

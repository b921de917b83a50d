#pragma once
// The Date form nearly all mail carries, "[Www, ]D Mmm YYYY HH:MM[:SS] [+HHMM]",
// read straight from the header bytes, so that a long run does not build text and
// split it for every message. Anything else is left to analisar_data_rfc2822.
#include "mailstore/dates.h"

#include <QByteArrayView>

#include <optional>

namespace analysis {

struct LeituraDataUsual {
    // The value has the usual date and time: `data` is what analisar_data_rfc2822
    // reads from it, zone aside (none: no such day, or a field out of range).
    bool data_decidida = false;
    // Also its zone (or its lack of one) is read as the parser reads it.
    bool fuso_decidido = false;
    std::optional<DataEmail> data;
};

// A four-digit year only; the pivot of two-digit years never applies.
LeituraDataUsual ler_data_usual(QByteArrayView valor);

} // namespace analysis

#pragma once
// Measuring a folder tree the way a file manager's Properties window does.
#include <QString>
#include <QtGlobal>

struct EstatisticasPasta {
    qint64 total_bytes = 0;
    qint64 total_arquivos = 0;
    qint64 total_pastas = 0; // folders below `path`, `path` itself not counted
    // Files whose size couldn't be read and folders that couldn't be listed: left out of the
    // figures above, counted here so that the report can say the measure is short.
    qint64 ilegiveis = 0;
};

// One walk of `path` reading metadata only. Never fails: what can't be read is counted as unreadable.
EstatisticasPasta medir_pasta(const QString &path);

// Copy and source agree in size when the source holds something and they differ by at most 1 % of it.
bool tamanhos_conferem(qint64 bytes_origem, qint64 bytes_copia);

// The size-warning test of the backup report: only a non-empty source can be "very different".
bool tamanho_muito_diferente(qint64 bytes_origem, qint64 bytes_copia);

// A whole number with a comma between every group of three digits, whatever the locale.
QString numero_com_virgulas(qint64 n);

// Sources strictly larger than this get the offer to slim the profile after a backup.
constexpr qint64 LIMITE_AVISO_BACKUP_GRANDE_BYTES = 10737418240LL;

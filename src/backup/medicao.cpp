#include "backup/medicao.h"

#include "mailstore/percurso_pastas.h"
#include "platform/file_copier.h"

#include <QFileInfo>
#include <QStringList>
#include <cstdlib>

namespace {
// Measures what the copy copies: links followed, each real folder once, the program's
// temporary files left out.
void medir(const QString &pasta, bool raiz, EstatisticasPasta &e, mailstore::VisitasPorIdentidade &visitas) {
    const mailstore::ListagemPastaPerfil l = mailstore::listar_pasta_perfil(pasta);
    if (!l.ok) {
        // A missing start folder measures as empty; any other unlisted folder is a gap in the figures.
        if (!raiz || platform::tipo_entrada(pasta) != platform::TipoEntrada::Nada)
            e.ilegiveis += 1;
        return;
    }
    if (!raiz)
        e.total_pastas += 1;
    for (const QString &nome : l.arquivos) {
        const QString caminho = pasta + QLatin1Char('/') + nome;
        const qint64 n = platform::tamanho_arquivo(caminho);
        if (n >= 0) {
            e.total_bytes += n;
            e.total_arquivos += 1;
        } else if (const platform::TipoEntrada t = platform::tipo_entrada(caminho);
                   t != platform::TipoEntrada::Nada &&
                   !(t == platform::TipoEntrada::Link && !QFileInfo::exists(caminho))) {
            // There but unreadable. A file that vanished meanwhile is simply skipped, and so is a
            // link that leads nowhere: it holds no data (Thunderbird's "lock" on Linux stays so
            // after every clean quit, and the copy leaves it out).
            e.ilegiveis += 1;
        }
    }
    for (const QString &nome : l.pastas) {
        const QString sub = pasta + QLatin1Char('/') + nome;
        if (visitas.primeira_vez(sub))
            medir(sub, false, e, visitas);
    }
}
} // namespace

EstatisticasPasta medir_pasta(const QString &path) {
    EstatisticasPasta e;
    if (!path.isEmpty()) {
        mailstore::VisitasPorIdentidade visitas;
        visitas.primeira_vez(path);
        medir(path, true, e, visitas);
    }
    return e;
}

bool tamanhos_conferem(qint64 bytes_origem, qint64 bytes_copia) {
    if (bytes_origem <= 0)
        return false;
    const qint64 diferenca = std::llabs(bytes_origem - bytes_copia);
    // |d| <= origem * 0.01, in whole numbers so that exactly 1 % still agrees.
    return static_cast<long double>(diferenca) * 100.0L <= static_cast<long double>(bytes_origem);
}

bool tamanho_muito_diferente(qint64 bytes_origem, qint64 bytes_copia) {
    return bytes_origem > 0 && !tamanhos_conferem(bytes_origem, bytes_copia);
}

QString numero_com_virgulas(qint64 n) {
    QString digitos = QString::number(n < 0 ? -n : n);
    for (int i = digitos.size() - 3; i > 0; i -= 3)
        digitos.insert(i, QLatin1Char(','));
    return n < 0 ? QStringLiteral("-") + digitos : digitos;
}

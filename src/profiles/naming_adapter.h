#pragma once
// The mail store's display names and ignored endings, used by the folder trail
// and the folder tree. Until the mail store's naming helpers exist this holds a
// minimal private stand-in.
#include <QString>
#include <QStringList>

#if __has_include("mailstore/naming.h")
#include "mailstore/naming.h"
namespace perfis_nomes {
inline QString traduzir(const QString& nome) { return traduzir_nome_padrao(nome); }
inline const QStringList& sufixos_ignorados() {
    static const QStringList l = [] {
        QStringList r;
        for (const auto& s : SUFIXOS_IGNORADOS_ARVORE)
            r.append(QString(s));
        return r;
    }();
    return l;
}
} // namespace perfis_nomes
#else
namespace perfis_nomes {
QString traduzir(const QString& nome);
const QStringList& sufixos_ignorados();
} // namespace perfis_nomes
#endif

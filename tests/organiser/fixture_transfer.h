#pragma once
// A small Local Folders tree, a pinned clock and zone, and the in-use probe
// answered from a set of paths, for the filing engines' tests.
#include "mailstore/mbox_append.h"
#include "mailstore/mbox_index.h"
#include "organiser/arquivamento.h"
#include "organiser/estrutura_organizada.h"
#include "platform/file_ops.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// 10 February 2026, 12:00 on a computer at +01:00.
inline QDateTime agora_fixo() {
    return QDateTime(QDate(2026, 2, 10), QTime(12, 0), Qt::UTC);
}
inline QTimeZone fuso_fixo() {
    return QTimeZone(3600);
}

struct FixtureTransfer {
    QTemporaryDir dir;
    QString lf;
    std::set<QString> tocados;
    ContagemDestino contagem;
    QList<OrigemIlegivel> ilegiveis;
    QList<QString> textos;
    ContextoTransferencia ctx;
    EstatisticasTransferencia estat;
    std::shared_ptr<QSet<QString>> em_uso = std::make_shared<QSet<QString>>();

    explicit FixtureTransfer(const QString &modo = MODO_COPIAR, bool manter_48h = false) {
        lf = dir.filePath(QStringLiteral("Mail/Local Folders"));
        QDir().mkpath(lf);
        ctx.caminho_local_folders = lf;
        ctx.modo = modo;
        ctx.manter_48h = manter_48h;
        ctx.agora = agora_fixo();
        ctx.fuso_local = fuso_fixo();
        ctx.mapa_meses = mapa_meses_padrao();
        ctx.arquivos_tocados = &tocados;
        ctx.contagem_destino = &contagem;
        ctx.origens_ilegiveis = &ilegiveis;
        ctx.progresso = [this](const QString &t) { textos.append(t); };
        instalar_injecao({});
    }
    ~FixtureTransfer() { platform::set_injecao_falhas_para_testes(std::nullopt); }

    // Installs `inj` with the in-use probe answered from `em_uso`.
    void instalar_injecao(platform::InjecaoFalhas inj) {
        auto conjunto = em_uso;
        inj.em_uso = [conjunto](const QString &c) { return conjunto->contains(c); };
        platform::set_injecao_falhas_para_testes(inj);
    }

    QString mes(const QString &categoria, const QString &conta, int ano, const QString &mes_nome) const {
        return caminhos_estrutura_organizada(lf, categoria, conta, ano, mes_nome).mes_mbox;
    }
    QString origem(const QByteArray &bytes, const QString &nome = QStringLiteral("Inbox")) {
        const QString c = dir.filePath(nome);
        write_file(c, bytes);
        return c;
    }
};

// The messages of an mbox file, each exactly its bytes.
inline QList<QByteArray> mensagens_de(const QString &caminho) {
    QList<QByteArray> r;
    const QByteArray bytes = read_file(caminho);
    const auto idx = mailstore::indexar_mensagens_mbox(caminho);
    for (const auto &f : idx.faixas) {
        const QByteArray m = bytes.mid(f.inicio, f.tamanho());
        if (!m.trimmed().isEmpty())
            r.append(m);
    }
    return r;
}

// A source message as filing writes it: marked unread, ending in a line break.
inline QByteArray como_arquivada(QByteArray m) {
    m = mailstore::marcar_bloco_como_nao_lido(m);
    if (!m.endsWith('\n'))
        m += '\n';
    return m;
}

} // namespace testsupport

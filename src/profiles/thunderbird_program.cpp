#include "profiles/thunderbird_program.h"

#include "platform/process_table.h"
#include "platform/registry.h"
#include "platform/thunderbird_locations.h"

#include <QFileInfo>
#include <QProcess>

std::optional<QString> encontrar_thunderbird_exe() {
    for (const QString &local : platform::locais_padrao_thunderbird_exe())
        if (QFileInfo::exists(local))
            return local;
    const std::optional<QString> valor =
        platform::ler_valor_padrao_hklm(QString::fromLatin1(platform::CHAVE_APP_PATHS_THUNDERBIRD));
    if (valor && !valor->isEmpty() && QFileInfo::exists(*valor))
        return *valor;
    return std::nullopt;
}

bool is_tb_process_running() {
    bool achou = false;
    platform::percorrer_processos(platform::CamposProcesso::SoNome, [&](const platform::ProcessoListado &p) {
        // Another user's Thunderbird cannot hold this user's profile.
        if (!p.de_outro_usuario && p.nome && p.nome->toLower().contains(QStringLiteral("thunderbird"))) {
            achou = true;
            return false;
        }
        return true;
    });
    return achou;
}

bool thunderbird_aberto() {
    try {
        return is_tb_process_running();
    } catch (const std::exception &) {
        // The process list could not be read: do not write into a profile that may be in use.
        return true;
    }
}

namespace {

ResultadoAberturaThunderbird iniciar(const QStringList &argumentos, const QString &mensagem_sucesso) {
    const std::optional<QString> exe = encontrar_thunderbird_exe();
    if (!exe)
        return {false, MSG_TB_NAO_ENCONTRADO};
    // An argument list, never a command line for a shell: a path with blanks
    // or quotes stays one argument.
    QProcess processo;
    processo.setProgram(*exe);
    processo.setArguments(argumentos);
    processo.setStandardInputFile(QProcess::nullDevice());
    processo.setStandardOutputFile(QProcess::nullDevice());
    processo.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!processo.startDetached(&pid))
        return {false, MSG_TB_ERRO_ABRIR + processo.errorString()};
    return {true, mensagem_sucesso};
}

} // namespace

ResultadoAberturaThunderbird abrir_copia_no_thunderbird(const QString &caminho_perfil) {
    return iniciar(
        {QStringLiteral("-no-remote"), QStringLiteral("-offline"), QStringLiteral("-profile"), caminho_perfil},
        MSG_TB_ABRINDO_COPIA);
}

ResultadoAberturaThunderbird abrir_thunderbird_no_perfil(const QString &caminho_perfil) {
    return iniciar({QStringLiteral("-profile"), caminho_perfil}, MSG_TB_ABRINDO_PERFIL);
}

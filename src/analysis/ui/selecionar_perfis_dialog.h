#pragma once
// The modal picker of the profiles that the next duplicate search or size
// analysis covers: a copy of the main window's profile table (its ticks copied,
// then independent) that a whole-computer scan can widen.
#include "profiles/found_profile.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class GlobalProfilesWorker;
class QLabel;
class QPushButton;
class QTableWidget;

class SelecionarPerfisDialog : public QDialog {
    Q_OBJECT
public:
    SelecionarPerfisDialog(QWidget *parent, QTableWidget *tabela_perfis_origem);

    QTableWidget *tabela = nullptr;
    QLabel *lbl_status_expandir = nullptr;
    QPushButton *btn_expandir = nullptr;
    // The scan of the last expansion; parented to the main window, so its shutdown waits for it.
    QPointer<GlobalProfilesWorker> expand_worker;
    // Where a scan's result goes besides this dialog's table (set by the page that opens it).
    std::function<void(const QList<PerfilEncontrado> &)> entregar_perfis_expandidos;

    static bool _checkbox_marcado(QTableWidget *tabela_origem, int r);
    void _adicionar_linha(const QString &caminho, const QString &data_texto, bool marcado);
    void expandir_busca_no_dialogo();
    void on_expandir_resultado(const QList<PerfilEncontrado> &profiles);
    QStringList perfis_marcados() const;
    // Call after the modal run: the dialog deletes itself now, or once its scan has ended.
    void liberar_quando_livre();

private:
    bool _liberar = false;
};

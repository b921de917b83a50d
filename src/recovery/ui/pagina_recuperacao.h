#pragma once
// The Recovery sub-tab: what the program did to the user's mail in a period (the
// action journal), the vault line, the restore of a duplicate removal and the
// doors to the vault search and folder.
#include "base/ui/pagina.h"
#include "mailstore/journal.h"
#include "recovery/ui/busca_excluidos_dialog.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class PerfilEmUso;
class QHBoxLayout;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QTextEdit;
class QTimer;
class QVBoxLayout;
class TextoRolavel;

// What the Recovery sub-tab asks of the other pages.
struct AjudasRecuperacao {
    // Brings the Find Emails page to the front.
    std::function<void()> mostrar_busca;
    // What the vault search borrows from the searching pages.
    AjudasBuscaExcluidos busca_no_cofre;
};

class PaginaRecuperacao : public Pagina {
    Q_OBJECT
public:
    PaginaRecuperacao(JanelaDasPaginas &janela, PerfilEmUso &perfil, AjudasRecuperacao ajudas,
                      QWidget *parent = nullptr);

    inline static const QString _ESTILO_AVISO_REC_ACESO = QStringLiteral("color: #c0392b; font-weight: bold;");
    inline static const QString _ESTILO_AVISO_REC_APAGADO = QStringLiteral("color: transparent; font-weight: bold;");

    // The vault's start time read when the page was built (none when the vault could not be prepared).
    const std::optional<QDateTime> &data_inicio_cofre() const { return _data_inicio_cofre; }
    void definir_data_inicio_cofre(const std::optional<QDateTime> &inicio) { _data_inicio_cofre = inicio; }
    QDateEdit *date_rec_ini() const { return _date_rec_ini; }
    QDateEdit *date_rec_fim() const { return _date_rec_fim; }
    QPushButton *btn_relatorio_rec() const { return _btn_relatorio_rec; }
    QLabel *lbl_resumo_rec() const { return _lbl_resumo_rec; }
    QTimer *timer_piscar_rec() const { return _timer_piscar_rec; }
    int rec_piscadas() const { return _rec_piscadas; }
    QLabel *lbl_cofre_rec() const { return _lbl_cofre_rec; }
    QPushButton *btn_restaurar_rec() const { return _btn_restaurar_rec; }
    QTableWidget *table_rec() const { return _table_rec; }
    QTextEdit *txt_detalhes_rec() const { return _txt_detalhes_rec; }
    const QList<EntradaRegistroAcoes> &entradas_rec() const { return _entradas_rec; }
    QLabel *lbl_intro_rec() const { return _lbl_intro_rec; }
    QPushButton *btn_rec_7() const { return _btn_rec_7; }
    QPushButton *btn_rec_30() const { return _btn_rec_30; }
    QPushButton *btn_rec_localizar() const { return _btn_rec_localizar; }
    QPushButton *btn_rec_excluidos() const { return _btn_rec_excluidos; }
    QPushButton *btn_rec_pasta() const { return _btn_rec_pasta; }

    void setup_recovery_tab(QWidget *tab);
    // After a removal, a restore or a search of the vault: the vault line, and the report when one was shown,
    // for the period it showed.
    void _rec_atualizar_tela();
    void _rec_atualizar_resumo_cofre();
    void _rec_periodo_rapido(int dias);
    // The report of the period in the date fields (refused when it starts after it ends).
    void _rec_mostrar_relatorio();
    void _rec_relatorio_do_periodo(const QDate &ini, const QDate &fim);
    // The period of the report on screen, none before the first.
    const std::optional<std::pair<QDate, QDate>> &periodo_mostrado_rec() const { return _periodo_mostrado_rec; }
    void _rec_iniciar_piscar();
    void _rec_parar_piscar();
    void _rec_alternar_aviso();
    // The entry of the table's current row (not the painted selection), or none.
    std::optional<EntradaRegistroAcoes> _rec_entrada_selecionada() const;
    void _rec_ao_selecionar();
    void _rec_ir_para_localizar();
    void _rec_abrir_busca_excluidos();
    void _rec_abrir_pasta();
    // The restore of the current row's duplicate removal into a new Local Folders folder.
    void _rec_restaurar();

protected:
    void mudar_forma(bool compacta) override;

private:
    PerfilEmUso &_perfil;
    AjudasRecuperacao _ajudas;

    std::optional<QDateTime> _data_inicio_cofre;
    QDateEdit *_date_rec_ini = nullptr;
    QDateEdit *_date_rec_fim = nullptr;
    QPushButton *_btn_relatorio_rec = nullptr;
    QLabel *_lbl_resumo_rec = nullptr; // the report's summary or empty-period notice (the one that blinks)
    QTimer *_timer_piscar_rec = nullptr;
    int _rec_piscadas = 0;
    QLabel *_lbl_cofre_rec = nullptr; // where the vault is and what it holds (plain text)
    std::optional<std::pair<QDate, QDate>> _periodo_mostrado_rec;
    QPushButton *_btn_restaurar_rec = nullptr;
    QTableWidget *_table_rec = nullptr; // row i shows _entradas_rec[i]; never sorted
    QTextEdit *_txt_detalhes_rec = nullptr;
    QList<EntradaRegistroAcoes> _entradas_rec;
    QLabel *_lbl_intro_rec = nullptr;
    TextoRolavel *_caixa_intro_rec = nullptr; // the introduction, whole or scrolling on a short window
    QVBoxLayout *_layout_rec = nullptr;
    QHBoxLayout *_linha_datas_rec = nullptr; // the dates, and on a short window the report's button
    QPushButton *_btn_rec_7 = nullptr;
    QPushButton *_btn_rec_30 = nullptr;
    QPushButton *_btn_rec_localizar = nullptr;
    QPushButton *_btn_rec_excluidos = nullptr;
    QPushButton *_btn_rec_pasta = nullptr;
};

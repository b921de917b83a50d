// Draws the program's shipped pictures. Not part of the build: run once when a picture changes,
//   g++ -std=c++20 -fPIC desenhar_imagens.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/desenhar
//   QT_QPA_PLATFORM=offscreen /tmp/desenhar resources/
// then build tivore.ico from the icon PNGs (see README in this folder). With a second argument,
//   QT_QPA_PLATFORM=offscreen /tmp/desenhar resources/ src/organiser/ui/icones_tile_b64.inc
// it also writes the organisation panel's nine icons as a base64 table for the program.
#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A round parrot head looking right: green body, yellow cheek, curved beak, an eye.
void papagaio(QPainter &p, const QRectF &r) {
    const double s = r.width();
    const QPointF c = r.center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#2ecc71"));
    p.drawEllipse(c, s * 0.42, s * 0.42);
    p.setBrush(QColor("#27ae60"));
    QPainterPath crista;
    crista.moveTo(c + QPointF(-s * 0.10, -s * 0.38));
    crista.quadTo(c + QPointF(-s * 0.05, -s * 0.56), c + QPointF(s * 0.12, -s * 0.50));
    crista.quadTo(c + QPointF(s * 0.02, -s * 0.42), c + QPointF(s * 0.08, -s * 0.36));
    crista.closeSubpath();
    p.drawPath(crista);
    p.setBrush(QColor("#f1c40f"));
    p.drawEllipse(c + QPointF(s * 0.08, s * 0.10), s * 0.18, s * 0.16);
    p.setBrush(QColor("#34495e"));
    QPainterPath bico;
    bico.moveTo(c + QPointF(s * 0.22, -s * 0.12));
    bico.quadTo(c + QPointF(s * 0.52, -s * 0.10), c + QPointF(s * 0.40, s * 0.16));
    bico.quadTo(c + QPointF(s * 0.34, s * 0.02), c + QPointF(s * 0.22, s * 0.04));
    bico.closeSubpath();
    p.drawPath(bico);
    p.setBrush(Qt::white);
    p.drawEllipse(c + QPointF(s * 0.05, -s * 0.14), s * 0.09, s * 0.09);
    p.setBrush(QColor("#111111"));
    p.drawEllipse(c + QPointF(s * 0.07, -s * 0.14), s * 0.045, s * 0.045);
}

QImage icone(int lado) {
    QImage img(lado, lado, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#0b1f33"));
    p.drawRoundedRect(QRectF(0, 0, lado, lado), lado * 0.18, lado * 0.18);
    papagaio(p, QRectF(lado * 0.06, lado * 0.10, lado * 0.84, lado * 0.84));
    return img;
}

QImage boas_vindas(const QString &legenda) {
    QImage img(1080, 560, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 560);
    g.setColorAt(0, QColor("#0b1f33"));
    g.setColorAt(1, QColor("#16395c"));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 18));
    for (int i = 0; i < 6; ++i)
        p.drawEllipse(QPointF(120 + i * 170, 470 - (i % 2) * 60), 90, 90);
    papagaio(p, QRectF(90, 90, 380, 380));
    p.setPen(QColor("#ffffff"));
    QFont f(QStringLiteral("DejaVu Sans"), 56, QFont::Bold);
    p.setFont(f);
    p.drawText(QRectF(500, 150, 560, 120), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tivoré Tool"));
    f.setPointSize(24);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor("#cfe3fb"));
    p.drawText(QRectF(505, 270, 560, 140), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, legenda);
    return img;
}

QImage cabecalho() {
    QImage img(320, 140, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    papagaio(p, QRectF(6, 6, 128, 128));
    p.setPen(QColor("#ffffff"));
    QFont f(QStringLiteral("DejaVu Sans"), 30, QFont::Bold);
    p.setFont(f);
    p.drawText(QRectF(142, 0, 178, 140), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tivoré"));
    return img;
}

// A mock of a mail provider's settings page with the POP option highlighted.
QImage ajuda_pop(const QString &titulo, const QString &opcao) {
    QImage img(900, 420, QImage::Format_RGB32);
    img.fill(QColor("#ffffff"));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, 900, 56), QColor("#f1f3f4"));
    p.setPen(QColor("#202124"));
    QFont f(QStringLiteral("DejaVu Sans"), 16, QFont::Bold);
    p.setFont(f);
    p.drawText(QRect(24, 0, 860, 56), Qt::AlignVCenter, titulo);
    f.setPointSize(12);
    f.setBold(false);
    p.setFont(f);
    const QStringList linhas = {QStringLiteral("Status: IMAP is enabled"), opcao,
                                QStringLiteral("When messages are accessed with POP: keep a copy in the Inbox")};
    for (int i = 0; i < linhas.size(); ++i) {
        const QRect r(40, 90 + i * 90, 820, 60);
        if (i == 1) {
            p.setPen(QPen(QColor("#c0392b"), 4));
            p.setBrush(QColor("#fdecea"));
            p.drawRoundedRect(r.adjusted(-10, -6, 10, 6), 8, 8);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(i == 1 ? "#1a73e8" : "#9aa0a6"));
        p.drawEllipse(QPointF(r.left() + 16, r.center().y()), 10, 10);
        p.setPen(QColor("#202124"));
        p.drawText(r.adjusted(40, 0, 0, 0), Qt::AlignVCenter, linhas.at(i));
    }
    return img;
}

// The organisation panel's icons: 128 x 128, transparent background, drawn by `desenho`.
template <typename F> QImage tela_icone(F desenho) {
    QImage img(128, 128, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    desenho(p);
    p.end();
    return img;
}

// A folder: back flap with its tab in `sombra`, front in `cor`.
void pasta(QPainter &p, const QColor &cor, const QColor &sombra) {
    p.setPen(Qt::NoPen);
    p.setBrush(sombra);
    QPainterPath aba;
    aba.moveTo(10, 30);
    aba.lineTo(48, 30);
    aba.lineTo(58, 40);
    aba.lineTo(118, 40);
    aba.lineTo(118, 104);
    aba.lineTo(10, 104);
    aba.closeSubpath();
    p.drawRoundedRect(QRectF(10, 24, 44, 20), 6, 6);
    p.drawPath(aba);
    p.setBrush(cor);
    p.drawRoundedRect(QRectF(8, 48, 112, 64), 9, 9);
}

QImage icone_organizar() {
    return tela_icone([](QPainter &p) {
        pasta(p, QColor("#2f80ed"), QColor("#1f5fbf"));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(58, 60, 12, 40), 4, 4);
        p.drawRoundedRect(QRectF(44, 74, 40, 12), 4, 4);
    });
}

QImage icone_mover_auto() {
    return tela_icone([](QPainter &p) {
        pasta(p, QColor("#27ae60"), QColor("#1b8a48"));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(36, 74, 38, 12), 4, 4);
        QPolygonF ponta;
        ponta << QPointF(70, 62) << QPointF(94, 80) << QPointF(70, 98);
        p.drawPolygon(ponta);
    });
}

QImage icone_atualizar_calendario() {
    return tela_icone([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#ffffff"));
        p.drawRoundedRect(QRectF(12, 18, 104, 98), 12, 12);
        p.setBrush(QColor("#2f80ed"));
        p.drawRoundedRect(QRectF(12, 18, 104, 30), 12, 12);
        p.drawRect(QRectF(12, 34, 104, 14));
        p.setBrush(QColor("#1f5fbf"));
        p.drawRoundedRect(QRectF(34, 8, 10, 24), 5, 5);
        p.drawRoundedRect(QRectF(84, 8, 10, 24), 5, 5);
        for (int linha = 0; linha < 3; ++linha)
            for (int col = 0; col < 4; ++col) {
                const bool destaque = linha == 1 && col == 2;
                p.setBrush(QColor(destaque ? "#f5a623" : "#cfe1ff"));
                p.drawRoundedRect(QRectF(22 + col * 22, 56 + linha * 19, 16, 14), 3, 3);
            }
    });
}

QImage icone_escolher_pasta() {
    return tela_icone([](QPainter &p) {
        pasta(p, QColor("#f5a623"), QColor("#d9880a"));
        QPainterPath seta;
        seta.moveTo(54, 56);
        seta.lineTo(54, 104);
        seta.lineTo(65, 93);
        seta.lineTo(73, 110);
        seta.lineTo(81, 106);
        seta.lineTo(73, 90);
        seta.lineTo(88, 90);
        seta.closeSubpath();
        p.setPen(QPen(QColor("#d9880a"), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawPath(seta);
    });
}

QImage icone_relatorio() {
    return tela_icone([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#7b4fd1"));
        p.drawRoundedRect(QRectF(10, 10, 108, 108), 22, 22);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(30, 72, 16, 28), 4, 4);
        p.drawRoundedRect(QRectF(56, 52, 16, 48), 4, 4);
        p.drawRoundedRect(QRectF(82, 30, 16, 70), 4, 4);
    });
}

QImage icone_olhar() {
    return tela_icone([](QPainter &p) {
        QPainterPath olho;
        olho.moveTo(6, 64);
        olho.quadTo(64, 4, 122, 64);
        olho.quadTo(64, 124, 6, 64);
        p.setPen(QPen(QColor("#0f7488"), 6));
        p.setBrush(QColor("#cff3f8"));
        p.drawPath(olho);
        p.setPen(QPen(QColor("#0f7488"), 5));
        p.setBrush(QColor("#1ba6bc"));
        p.drawEllipse(QPointF(64, 64), 26, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#0b3d47"));
        p.drawEllipse(QPointF(64, 64), 11, 11);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(72, 55), 6, 6);
    });
}

QImage icone_documento() {
    return tela_icone([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#2f80ed"));
        QPainterPath folha;
        folha.moveTo(24, 8);
        folha.lineTo(82, 8);
        folha.lineTo(106, 32);
        folha.lineTo(106, 120);
        folha.lineTo(24, 120);
        folha.closeSubpath();
        p.drawPath(folha);
        p.setBrush(QColor("#9cc3f7"));
        QPolygonF dobra;
        dobra << QPointF(82, 8) << QPointF(82, 32) << QPointF(106, 32);
        p.drawPolygon(dobra);
        p.setBrush(Qt::white);
        for (int i = 0; i < 5; ++i)
            p.drawRoundedRect(QRectF(38, 46 + i * 14, i == 4 ? 34 : 54, 7), 3, 3);
    });
}

QImage icone_pergunta() {
    return tela_icone([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#34495e"));
        p.drawEllipse(QPointF(64, 64), 56, 56);
        QPainterPath gancho;
        gancho.moveTo(44, 48);
        gancho.cubicTo(44, 22, 86, 22, 86, 48);
        gancho.cubicTo(86, 64, 64, 62, 64, 80);
        p.setPen(QPen(Qt::white, 13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(gancho);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(64, 100), 8, 8);
    });
}

QImage icone_cabecalho_email() {
    return tela_icone([](QPainter &p) {
        const QColor azul("#2b6cb0");
        p.setPen(QPen(azul, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(10, 28, 108, 74), 9, 9);
        QPainterPath aba;
        aba.moveTo(14, 34);
        aba.lineTo(64, 72);
        aba.lineTo(114, 34);
        p.setBrush(Qt::NoBrush);
        p.drawPath(aba);
    });
}

// The table the program reads: key -> base64 of the PNG, in the order of the panel's icon list.
bool escrever_tabela_icones(const QString &caminho) {
    const QList<std::pair<const char *, QImage>> icones = {
        {"organizar", icone_organizar()},
        {"mover_auto", icone_mover_auto()},
        {"atualizar_calendario", icone_atualizar_calendario()},
        {"escolher_pasta", icone_escolher_pasta()},
        {"relatorio", icone_relatorio()},
        {"olhar", icone_olhar()},
        {"documento", icone_documento()},
        {"pergunta", icone_pergunta()},
        {"cabecalho_email", icone_cabecalho_email()},
    };
    QByteArray saida = "// Written by resources/desenhar_imagens.cpp: the organisation panel's icons, 128 x 128 PNG\n"
                       "// images in base64. Do not edit by hand.\n";
    for (const auto &[chave, imagem] : icones) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        if (!imagem.convertToFormat(QImage::Format_RGBA8888).save(&buf, "PNG"))
            return false;
        const QByteArray b64 = png.toBase64();
        saida += "{QStringLiteral(\"" + QByteArray(chave) + "\"),\n QStringLiteral(";
        for (qsizetype i = 0; i < b64.size(); i += 100)
            saida += "\n    \"" + b64.mid(i, 100) + "\"";
        saida += ")},\n";
    }
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(saida) == saida.size();
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString pasta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = true;
    for (int lado : {16, 24, 32, 48, 64, 128, 256})
        ok &= icone(lado).save(QStringLiteral("/tmp/tivore_icon_%1.png").arg(lado));
    ok &= icone(256).save(pasta + QStringLiteral("/papagaio1.png"));
    ok &= boas_vindas(QStringLiteral("Your Thunderbird mail, kept safe and tidy."))
              .save(pasta + QStringLiteral("/papagaio1_en.png"));
    ok &= cabecalho().save(pasta + QStringLiteral("/Tivore_cabecalho.png"));
    ok &= ajuda_pop(QStringLiteral("Settings  ›  Forwarding and POP/IMAP"),
                    QStringLiteral("POP download: Enable POP for all mail"))
              .save(pasta + QStringLiteral("/example_pop_gmail_en.png"));
    ok &= ajuda_pop(QStringLiteral("Configurações  ›  Encaminhamento e POP/IMAP"),
                    QStringLiteral("Download POP: Ativar POP para todos os e-mails"))
              .save(pasta + QStringLiteral("/exemplo_pop_gmail.png"));
    if (argc > 2)
        ok &= escrever_tabela_icones(QString::fromLocal8Bit(argv[2]));
    return ok ? 0 : 1;
}

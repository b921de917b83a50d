// Draws the program's shipped pictures. Not part of the build: run once when a picture changes,
//   g++ -std=c++20 -fPIC desenhar_imagens.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/desenhar
//   QT_QPA_PLATFORM=offscreen /tmp/desenhar resources/
// then build tivore.ico from the icon PNGs (see README in this folder).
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
    return ok ? 0 : 1;
}

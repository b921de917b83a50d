/*
 * Runs work in a forked child and has a hook count its file steps, ending the child just before
 * the chosen one. The count returns through a pipe and the manner of death through the exit
 * status; the parent combines both into the result.
 */
#include "support/morte_simulada.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace testsupport {

namespace {

// Marks the chosen death. Work that returns this same number is reported as 98, so the two cannot
// be confused.
constexpr int CODIGO_MORTE = 137;

// Child side: the pipe the step count goes back on.
int g_canal = -1;
std::atomic<int> g_passos{0};

void avisar_passos() {
    const int n = g_passos.load();
    (void)!::write(g_canal, &n, sizeof n);
}

} // namespace

ResultadoMorte executar_e_morrer_no_passo(const std::function<int()> &trabalho, int n,
                                          const std::function<bool(platform::PassoEscrita, const QString &)> &filtro) {
    ResultadoMorte r;
    int canal[2];
    if (::pipe(canal) != 0)
        return r;
    const pid_t filho = ::fork();
    if (filho < 0)
        return r;
    if (filho == 0) {
        ::close(canal[0]);
        g_canal = canal[1];
        g_passos = 0;
        platform::InjecaoFalhas inj;
        inj.antes_do_passo = [n, filtro](platform::PassoEscrita passo, const QString &caminho) {
            if (filtro && !filtro(passo, caminho))
                return;
            const int k = ++g_passos;
            if (n > 0 && k == n) {
                // The announced step has not happened yet, so it is not counted: dying at n = 3
                // reports 2.
                g_passos = k - 1;
                avisar_passos();
                ::_exit(CODIGO_MORTE);
            }
        };
        platform::set_injecao_falhas_para_testes(inj);
        int codigo = 0;
        try {
            codigo = trabalho();
        } catch (...) {
            codigo = 99;
        }
        avisar_passos();
        ::_exit(codigo == CODIGO_MORTE ? 98 : codigo);
    }
    ::close(canal[1]);
    // With the parent's write end closed, a child that ends without reporting gives end of file
    // instead of blocking this read, and the count stays 0.
    int passos = 0;
    if (::read(canal[0], &passos, sizeof passos) == ssize_t(sizeof passos))
        r.passos_vistos = passos;
    ::close(canal[0]);
    int estado = 0;
    ::waitpid(filho, &estado, 0);
    // A child killed by a signal leaves both morreu and terminou false.
    if (WIFEXITED(estado)) {
        const int c = WEXITSTATUS(estado);
        r.morreu = c == CODIGO_MORTE;
        r.terminou = !r.morreu;
        r.codigo_saida = r.terminou ? c : -1;
    }
    return r;
}

int contar_passos(const std::function<int()> &trabalho,
                  const std::function<bool(platform::PassoEscrita, const QString &)> &filtro) {
    // Step 0 never matches, so the work runs to its end.
    return executar_e_morrer_no_passo(trabalho, 0, filtro).passos_vistos;
}

} // namespace testsupport

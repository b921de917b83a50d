#pragma once
// A small map that keeps its keys in insertion order. Thunderbird's files are
// read in file order and several results must come back in that order.
#include <QHash>
#include <QList>
#include <utility>

template <typename K, typename V> class MapaOrdenado {
public:
    using Par = std::pair<K, V>;

    MapaOrdenado() = default;
    MapaOrdenado(std::initializer_list<Par> itens) {
        for (const auto &p : itens)
            definir(p.first, p.second);
    }

    // Sets the value; a new key goes to the end, an existing one keeps its place.
    void definir(const K &chave, const V &valor) {
        auto it = _indice.constFind(chave);
        if (it != _indice.constEnd()) {
            _itens[*it].second = valor;
            return;
        }
        _indice.insert(chave, _itens.size());
        _itens.append(Par(chave, valor));
    }

    // The value for `chave`, created (default value, at the end) when missing.
    V &operator[](const K &chave) {
        auto it = _indice.constFind(chave);
        if (it != _indice.constEnd())
            return _itens[*it].second;
        _indice.insert(chave, _itens.size());
        _itens.append(Par(chave, V{}));
        return _itens.last().second;
    }

    bool contem(const K &chave) const { return _indice.contains(chave); }
    const V *buscar(const K &chave) const {
        auto it = _indice.constFind(chave);
        return it == _indice.constEnd() ? nullptr : &_itens[*it].second;
    }
    V valor(const K &chave, const V &padrao = V{}) const {
        const V *v = buscar(chave);
        return v ? *v : padrao;
    }

    bool remover(const K &chave) {
        auto it = _indice.constFind(chave);
        if (it == _indice.constEnd())
            return false;
        const qsizetype pos = *it;
        _itens.removeAt(pos);
        _indice.remove(chave);
        for (auto j = _indice.begin(); j != _indice.end(); ++j)
            if (*j > pos)
                --*j;
        return true;
    }

    QList<K> chaves() const {
        QList<K> r;
        r.reserve(_itens.size());
        for (const auto &p : _itens)
            r.append(p.first);
        return r;
    }
    const QList<Par> &itens() const { return _itens; }
    qsizetype tamanho() const { return _itens.size(); }
    bool vazio() const { return _itens.isEmpty(); }
    void limpar() {
        _itens.clear();
        _indice.clear();
    }

    auto begin() const { return _itens.cbegin(); }
    auto end() const { return _itens.cend(); }

    bool operator==(const MapaOrdenado &o) const { return _itens == o._itens; }

private:
    QList<Par> _itens;
    QHash<K, qsizetype> _indice;
};

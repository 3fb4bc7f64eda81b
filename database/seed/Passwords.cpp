/*
 * Reads operator passwords from a file or the environment, and hashes and verifies them with
 * libsodium. Both readers end in NonEmpty, which strips trailing line breaks and refuses an empty
 * result; other spaces stay part of the password.
 */
#include "Passwords.h"

#include <cstdlib>
#include <fstream>
#include <sodium.h>

#include "rtl/Exceptions.h"

namespace seed {
namespace {

std::string NonEmpty(std::string password, const std::string& source) {
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    if (password.empty()) throw rtl::Exception("Senha vazia em " + source);
    return password;
}

void InitSodium() {
    // sodium_init returns 1 when it has already run, so repeated calls are fine and only a
    // negative value is a failure.
    if (sodium_init() < 0) throw rtl::Exception("Falha ao iniciar a biblioteca de criptografia.");
}

}  // namespace

std::string PasswordFromFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw rtl::Exception("Não foi possível ler o arquivo de senha: " + path);
    std::string line;
    // An empty file leaves the line empty, and NonEmpty then throws.
    std::getline(in, line);
    return NonEmpty(line, path);
}

std::string PasswordFromEnvironment(const std::string& variable) {
    const char* value = std::getenv(variable.c_str());
    if (!value) throw rtl::Exception("Variável de ambiente não definida: " + variable);
    return NonEmpty(value, variable);
}

std::string HashPassword(const std::string& password) {
    InitSodium();
    char hash[crypto_pwhash_STRBYTES];
    // The salt is random, so hashing one password twice gives different strings; compare through
    // VerifyPassword, not by equality.
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw rtl::Exception("Memória insuficiente para calcular o hash da senha.");
    return hash;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
    InitSodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace seed

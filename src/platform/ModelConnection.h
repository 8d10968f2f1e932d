#pragma once

#include <QString>
#include <QUrl>

// Where the app's questions go and how they prove they may: a key-protecting relay with its
// partial key (the normal way), or an OpenAI-compatible server (the provider itself, or a
// model server on this computer or the school's network) with an optional API key, a model
// name and the interface it speaks.
struct ModelConnection {
    enum class Kind { Relay, OpenAICompatible };
    enum class Interface { Responses, ChatCompletions };

    Kind kind = Kind::Relay;
    QUrl address;
    // The relay's partial key, or the server's API key (may be empty for a local server).
    QString secret;
    // OpenAI-compatible servers only; empty means the catalogue's model.
    QString modelName;
    Interface interface = Interface::Responses;
    // The student confirmed that plain HTTP to a private network address is meant.
    bool privateHttpConfirmed = false;

    bool operator==(const ModelConnection &) const = default;
};

// Which addresses a key may travel to.
namespace ModelAddress {

enum class Check {
    Ok,
    Missing,           // no address at all
    Invalid,           // not a web address with a host
    NeedsHttps,        // plain HTTP to a public address
    NeedsConfirmation, // plain HTTP to a private network address, not yet confirmed
};

// HTTPS anywhere; plain HTTP to this computer; plain HTTP to a private network address
// once the student confirmed it.
Check check(const QUrl &address, bool privateHttpConfirmed);
bool isLoopbackHost(const QString &host);
// Private IPv4 and IPv6 ranges, link-local addresses, and the names a home or school network
// gives its machines (one label, or ending in .local, .lan, .internal or .home.arpa).
bool isPrivateNetworkHost(const QString &host);
// What a student types, made an address: "localhost:8080" becomes "http://localhost:8080",
// "api.example.org" becomes "https://api.example.org"; surrounding spaces go.
QUrl fromUserInput(const QString &text);

} // namespace ModelAddress

// Whether a connection can send at all: an acceptable address, and for the relay a
// well-formed partial key, for a server a key that fits a header (or none).
bool isUsable(const ModelConnection &connection);

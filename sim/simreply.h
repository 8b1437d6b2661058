#pragma once

#include <QByteArray>
#include <QList>

// How one request is answered on the line: pieces with the pause before each,
// then optionally the connection closed.
struct SimReply
{
    struct Piece
    {
        int delayMs = 0;
        QByteArray bytes;
    };

    QList<Piece> pieces;
    bool close = false;
};

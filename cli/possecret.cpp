/*
 * Keeps the POS password in a function static, since it can be taken from the environment only
 * once, and stops core dumps from exposing it.
 */
#include "possecret.h"

#include "processsecrets.h"
#include "terminal.h"

QString environmentPosPassword()
{
    static const QString password
        = QString::fromLocal8Bit(takeSecretFromEnvironment("QUORVAN_POS_PASSWORD").c_str());
    return password;
}

bool keepOutOfCoreDumps()
{
    if (makeProcessUndumpable())
        return true;
    terminal::err(QStringLiteral(
        "quorvan-cli: cannot keep the POS password out of a core dump (PR_SET_DUMPABLE)"));
    return false;
}

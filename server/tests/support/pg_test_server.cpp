#include "pg_test_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The postmasters of this process, for the signal handler: a test that
// aborts must not leave its server behind.
constexpr int kMaxServers = 16;
volatile pid_t g_postmasters[kMaxServers] = {};
volatile sig_atomic_t g_handlersInstalled = 0;
struct sigaction g_previous[NSIG];

void stopServersOnSignal(int sig)
{
    for (int i = 0; i < kMaxServers; ++i)
        if (g_postmasters[i] > 0)
            kill(g_postmasters[i], SIGQUIT); // immediate shutdown
    sigaction(sig, &g_previous[sig], nullptr);
    raise(sig);
}

void installHandlers()
{
    if (g_handlersInstalled)
        return;
    g_handlersInstalled = 1;
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGTERM, SIGINT, SIGILL}) {
        struct sigaction sa = {};
        sa.sa_handler = stopServersOnSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &g_previous[sig]);
    }
}

void remember(pid_t pid, bool add)
{
    for (int i = 0; i < kMaxServers; ++i) {
        if (add && g_postmasters[i] == 0) {
            g_postmasters[i] = pid;
            return;
        }
        if (!add && g_postmasters[i] == pid) {
            g_postmasters[i] = 0;
            return;
        }
    }
}

QString findBinDir()
{
    QProcess p;
    p.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (p.waitForFinished(10000) && p.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        if (QFile::exists(dir + QStringLiteral("/initdb")) && QFile::exists(dir + QStringLiteral("/pg_ctl")))
            return dir;
    }
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString dir = root.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(dir + QStringLiteral("/initdb")) && QFile::exists(dir + QStringLiteral("/pg_ctl")))
            return dir;
    }
    return QString();
}

} // namespace

PgTestServer::PgTestServer() = default;

PgTestServer::~PgTestServer()
{
    stop();
}

bool PgTestServer::available()
{
    return !findBinDir().isEmpty();
}

QString PgTestServer::socketDir() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/sock") : QString();
}

bool PgTestServer::runTool(const QString &tool, const QStringList &args, bool asServerUser, QString *out, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server's messages in English and its locale C, whatever the caller's.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("PGDATA"));
    env.remove(QStringLiteral("PGHOST"));
    env.remove(QStringLiteral("PGPORT"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_dir->path());
    const QString program = m_binDir + QLatin1Char('/') + tool;
    if (asServerUser && m_asNobody)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program} + args);
    else
        p.start(program, args);
    if (!p.waitForStarted(10000)) {
        m_error = tool + QStringLiteral(": cannot start: ") + p.errorString();
        return false;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        m_error = tool + QStringLiteral(": no end in time");
        return false;
    }
    const QString output = QString::fromLocal8Bit(p.readAll());
    if (out)
        *out = output;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = tool + QStringLiteral(" failed: ") + output.trimmed();
        return false;
    }
    return true;
}

bool PgTestServer::start()
{
    if (m_running)
        return true;
    m_binDir = findBinDir();
    if (m_binDir.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL's server programs are not installed (Debian package postgresql)");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/wexa-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    QDir(m_dir->path()).mkpath(QStringLiteral("sock"));
    m_asNobody = geteuid() == 0;
    if (m_asNobody) {
        const struct passwd *pw = getpwnam("nobody");
        if (!pw) {
            m_error = QStringLiteral("running as root, and there is no user \"nobody\" to run the server as");
            return false;
        }
        const QByteArray top = QFile::encodeName(m_dir->path());
        const QByteArray sock = QFile::encodeName(socketDir());
        if (chown(top.constData(), pw->pw_uid, pw->pw_gid) != 0 || chown(sock.constData(), pw->pw_uid, pw->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the temporary directory to nobody");
            return false;
        }
    }
    QFile::setPermissions(socketDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString data = m_dir->path() + QStringLiteral("/data");
    // Trust on the private socket only: the directory is closed to others.
    if (!runTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), user(), QStringLiteral("-A"), QStringLiteral("trust"),
                  QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                 true, nullptr, 120000))
        return false;
    const QString options = QStringLiteral("-k %1 -c listen_addresses= -p %2 -F -c max_connections=50 -c shared_buffers=16MB")
                                .arg(socketDir())
                                .arg(m_port);
    if (!runTool(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), data, QStringLiteral("-l"), m_dir->path() + QStringLiteral("/server.log"), QStringLiteral("-o"),
                  options, QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
                 true, nullptr, 90000)) {
        QFile log(m_dir->path() + QStringLiteral("/server.log"));
        if (log.open(QIODevice::ReadOnly))
            m_error += QStringLiteral("\n") + QString::fromLocal8Bit(log.readAll());
        return false;
    }
    QFile pidFile(data + QStringLiteral("/postmaster.pid"));
    if (pidFile.open(QIODevice::ReadOnly)) {
        const pid_t pid = pid_t(pidFile.readLine().trimmed().toLongLong());
        if (pid > 0) {
            installHandlers();
            remember(pid, true);
        }
    }
    m_running = true;
    return true;
}

void PgTestServer::stop()
{
    if (!m_running)
        return;
    const QString data = m_dir->path() + QStringLiteral("/data");
    QFile pidFile(data + QStringLiteral("/postmaster.pid"));
    pid_t pid = 0;
    if (pidFile.open(QIODevice::ReadOnly))
        pid = pid_t(pidFile.readLine().trimmed().toLongLong());
    if (!runTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("immediate"),
                                            QStringLiteral("-w"), QStringLiteral("stop")},
                 true, nullptr, 60000)
        && pid > 0)
        kill(pid, SIGKILL);
    if (pid > 0)
        remember(pid, false);
    m_running = false;
    m_dir.reset(); // removes the directory
}

bool PgTestServer::createDatabase(const QString &name)
{
    return runTool(QStringLiteral("createdb"), {QStringLiteral("-h"), socketDir(), QStringLiteral("-p"), QString::number(m_port),
                                                QStringLiteral("-U"), user(), name},
                   false);
}

bool PgTestServer::psql(const QString &database, const QString &sql, QString *out)
{
    return runTool(QStringLiteral("psql"), {QStringLiteral("-h"), socketDir(), QStringLiteral("-p"), QString::number(m_port),
                                            QStringLiteral("-U"), user(), QStringLiteral("-d"), database, QStringLiteral("-X"),
                                            QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
                                            QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql},
                   false, out);
}

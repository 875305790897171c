/*
 * Parses vorlenctl's arguments against a static table of subcommands. Each entry says whether the
 * command takes a device and lists its value-less flags, its options with values and its help
 * text. parseCommandLine walks the arguments once, filling Options and stopping at the first
 * error, then checks the rules that span several arguments. helpText and commandNames read the
 * same table, so an entry added there changes parsing, help and the name list together.
 */
#include "CtlOptions.h"

#include <QHash>

namespace Vorlen::Ctl {

namespace {

// What each subcommand accepts besides --json, --help.
struct CommandSpec {
    const char *name;
    bool device;        // takes DEVICE
    // Flags and values are matched by exact text, after any "=value" has been split off.
    QStringList flags;  // options without a value
    QStringList values; // options with a value
    const char *help;
};

const QList<CommandSpec> &specs()
{
    // The table is built once on first use. findSpec returns pointers into it, and those pointers
    // stay valid for the rest of the program.
    static const QList<CommandSpec> list = {
        {"list", false, {}, {},
         "vorlenctl list [--json]\n"
         "  Подключенные Ворлены: серийный номер, имя, тип, состояние, путь интерфейса.\n"
         "  Состояния: new, registered, registered-elsewhere, blocked, busy."},
        {"info", true, {}, {},
         "vorlenctl info DEVICE [--json]\n"
         "  Сведения о Ворлене и его записи серверов (без секретов)."},
        {"open", true, {}, {"--secret-fd"},
         "vorlenctl open DEVICE [--secret-fd N] [--json]\n"
         "  Доступ к Ворлену; PIN-код запрашивается, если Ворлен им защищен."},
        {"register", true, {"--pin", "--generate-pin", "--no-pin", "--no-confirm"}, {"--name", "--secret-fd"},
         "vorlenctl register DEVICE --name NAME [--pin | --generate-pin | --no-pin] [--no-confirm]\n"
         "                  [--secret-fd N] [--json]\n"
         "  Первичная регистрация. Код регистрации (и созданный PIN-код) выводятся один раз;\n"
         "  затем нужно ввести последние 4 цифры кода. Без подтверждения регистрация\n"
         "  аннулируется. --no-confirm принимает код как записанный (для сценариев).\n"
         "  Имя обрезается до 64 байт UTF-8."},
        {"add-computer", true, {}, {"--secret-fd"},
         "vorlenctl add-computer DEVICE [--secret-fd N] [--json]\n"
         "  Регистрация на этом компьютере Ворлена, зарегистрированного на другом (по коду регистрации)."},
        {"cancel", true, {}, {"--secret-fd"},
         "vorlenctl cancel DEVICE [--secret-fd N] [--json]\n"
         "  Аннулирование регистрации по коду регистрации."},
        {"change-pin", true, {"--generate-pin"}, {"--secret-fd"},
         "vorlenctl change-pin DEVICE [--generate-pin] [--secret-fd N] [--json]\n"
         "  Смена PIN-кода: текущий PIN-код, затем новый (дважды с терминала)."},
        {"unlock", true, {"--generate-pin"}, {"--secret-fd"},
         "vorlenctl unlock DEVICE [--generate-pin] [--secret-fd N] [--json]\n"
         "  Разблокирование: код регистрации, затем новый PIN-код."},
        {"integrity", false, {}, {},
         "vorlenctl integrity [--json]\n"
         "  Контроль целостности установленных файлов, строка на файл."},
        {"log", false, {"--follow"}, {"--level", "--since"},
         "vorlenctl log [--level LEVEL] [--since TIME] [--follow] [--json]\n"
         "  Записи журнала программы. LEVEL: trace, debug, info, warn, error, fatal (и выше).\n"
         "  TIME: \"YYYY-MM-DD[ HH:MM[:SS]]\" местного времени."},
    };
    return list;
}

// An unknown name, including an empty one, returns null.
const CommandSpec *findSpec(const QString &name)
{
    for (const CommandSpec &spec : specs()) {
        if (name == QLatin1String(spec.name))
            return &spec;
    }
    return nullptr;
}

const char kProgramHelp[] =
    "Использование: vorlenctl КОМАНДА [ПАРАМЕТРЫ]\n"
    "Операции с Ворленами из командной строки, рядом с агентом.\n\n"
    "Команды: list, info, open, register, add-computer, cancel, change-pin, unlock, integrity, log.\n"
    "vorlenctl КОМАНДА --help: параметры команды.\n\n"
    "Секреты (PIN-коды, коды регистрации) вводятся с терминала без отображения или читаются\n"
    "из дескриптора --secret-fd N, по одному в строке. --json: один документ JSON на stdout.\n"
    "Коды завершения: 0 успех, 1 операция не выполнена, 2 ошибка вызова, 3 нет такого\n"
    "устройства, 4 устройство занято, 5 ошибка базы данных, 6 ошибка ввода-вывода устройства.";

} // namespace

QStringList commandNames()
{
    QStringList names;
    for (const CommandSpec &spec : specs())
        names << QLatin1String(spec.name);
    return names;
}

QString helpText(const QString &command)
{
    const CommandSpec *spec = findSpec(command);
    // The help literals are UTF-8 text. helpText("") and helpText("bogus") both return the program
    // help.
    return QString::fromUtf8(spec ? spec->help : kProgramHelp);
}

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    ParsedCommandLine parsed;
    Options &options = parsed.options;
    // fail returns a copy of parsed with the error set. Options read before the error, such as the
    // command, are kept, so runCtl can name the command in its help hint.
    auto fail = [&parsed](const QString &text) {
        parsed.error = text;
        return parsed;
    };
    if (arguments.isEmpty())
        return fail(QStringLiteral("не указана команда"));

    const CommandSpec *spec = nullptr;
    int pinChoices = 0;
    bool hasName = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        QString value;
        bool hasValue = false;
        // Only "--" options can carry "=value", split at the first '=': "--name=A=B" gives option
        // --name with value "A=B". Single-dash arguments are never split.
        if (argument.startsWith(QLatin1String("--"))) {
            const qsizetype eq = argument.indexOf(u'=');
            if (eq > 0) {
                value = argument.mid(eq + 1);
                argument.truncate(eq);
                hasValue = true;
            }
        }
        // --help, -h and --json are accepted anywhere, even before the command.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.help = true;
            continue;
        }
        if (argument == QLatin1String("--json")) {
            options.json = true;
            continue;
        }
        // The first other argument must be the command; any option placed before it is reported as
        // unknown.
        if (!spec) {
            if (argument.startsWith(u'-'))
                return fail(QStringLiteral("неизвестный параметр %1").arg(argument));
            spec = findSpec(argument);
            if (!spec)
                return fail(QStringLiteral("неизвестная команда %1").arg(argument));
            options.command = argument;
            continue;
        }
        // A non-option after the command is the device. It is allowed once, and only for commands
        // that take one.
        if (!argument.startsWith(u'-')) {
            if (!spec->device || !options.device.isEmpty())
                return fail(QStringLiteral("лишний аргумент %1").arg(argument));
            options.device = argument;
            continue;
        }
        if (spec->flags.contains(argument)) {
            if (hasValue)
                return fail(QStringLiteral("параметр %1 не принимает значения").arg(argument));
            if (argument == QLatin1String("--pin") || argument == QLatin1String("--generate-pin")
                || argument == QLatin1String("--no-pin")) {
                // Every pin flag is counted, so even "--pin --pin" is rejected after the loop. The
                // last one given sets options.pin.
                ++pinChoices;
                options.pin = argument == QLatin1String("--pin")            ? PinChoice::Ask
                              : argument == QLatin1String("--generate-pin") ? PinChoice::Generate
                                                                            : PinChoice::None;
            } else if (argument == QLatin1String("--no-confirm")) {
                options.noConfirm = true;
            } else if (argument == QLatin1String("--follow")) {
                options.follow = true;
            }
            continue;
        }
        if (!spec->values.contains(argument))
            return fail(QStringLiteral("неизвестный параметр %1 команды %2").arg(argument, options.command));
        // Without "=", the value is the next argument taken whole, even when it starts with "-":
        // "--name --json" sets the name to "--json".
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("параметру %1 нужно значение").arg(argument));
            value = arguments.at(++i);
        }
        if (argument == QLatin1String("--secret-fd")) {
            bool ok = false;
            // "--secret-fd 3" gives descriptor 3. Text that is not an integer, or a negative
            // number, is an error.
            options.secretFd = value.toInt(&ok);
            if (!ok || options.secretFd < 0)
                return fail(QStringLiteral("--secret-fd: нужен номер дескриптора, получено \"%1\"").arg(value));
        } else if (argument == QLatin1String("--name")) {
            options.name = value;
            hasName = true;
        } else if (argument == QLatin1String("--level")) {
            // The level is lowercased here and checked against the level list after the loop, so
            // "--level WARN" is accepted.
            options.level = value.toLower();
        } else if (argument == QLatin1String("--since")) {
            options.since = value;
        }
    }
    // When help is requested, the checks below are skipped, so "register --help" needs neither a
    // device nor --name. Errors found inside the loop still stand.
    if (options.help)
        return parsed;
    if (!spec)
        return fail(QStringLiteral("не указана команда"));
    if (spec->device && options.device.isEmpty())
        return fail(QStringLiteral("команде %1 нужно устройство (серийный номер или путь)").arg(options.command));
    if (pinChoices > 1)
        return fail(QStringLiteral("--pin, --generate-pin и --no-pin исключают друг друга"));
    // A name made only of spaces counts as missing.
    if (options.command == QLatin1String("register") && (!hasName || options.name.trimmed().isEmpty()))
        return fail(QStringLiteral("команде register нужно имя: --name NAME"));
    static const QStringList levels = {QStringLiteral("trace"), QStringLiteral("debug"), QStringLiteral("info"),
                                       QStringLiteral("warn"),  QStringLiteral("error"), QStringLiteral("fatal")};
    if (!options.level.isEmpty() && !levels.contains(options.level))
        return fail(QStringLiteral("--level: неизвестный уровень \"%1\"").arg(options.level));
    // "register 0042 --name=Office --no-pin" yields command register, device "0042", name "Office"
    // and PinChoice::None.
    return parsed;
}

} // namespace Vorlen::Ctl

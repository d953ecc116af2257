#pragma once
// A key of a table: one ascending component. The first key of a table is its primary key.

#include <QString>

namespace platform {

struct Key {
    QString name;  // declaration name, "LOG:LOG_TYPE"
    QString label; // the text messages show, "Log:log_type"
    int field = 0; // the component: a field number of the record
    bool primary = false;
    bool unique = false;
    bool autoNumber = false; // the manager numbers new rows through this key
    bool noCase = true;      // reads in this key's order sort text by its upper-cased form

    // "LOG:LOG_TYPE" gives "LOG_LOG_TYPE".
    QString indexName() const {
        QString s = name;
        return s.replace(u':', u'_');
    }
};

} // namespace platform

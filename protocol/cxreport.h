#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// Prints an X report.
class CXReport : public CFieldListMessage<CXReport>,
                 public CModelUserLoginName,
                 public CXReportRequest
{
public:
    CXReport();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        userLoginNameFields(self, visitor);
        visitor.field(QStringLiteral("HeaderReport"), self.m_headerReport);
        visitor.field(QStringLiteral("FooterReport"), self.m_footerReport);
    }
};

} // namespace ofdfnarm

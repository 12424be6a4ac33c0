<?xml version="1.0" encoding="ISO-8859-1"?>
<!-- The HTML page of each exported layer, as the engine's template bench/md_xslt/document.htm writes it. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="ISO-8859-1"/>
  <xsl:template match="/layers">
    <DOCUMENTS><xsl:apply-templates select="layer"/></DOCUMENTS>
  </xsl:template>
  <xsl:template match="layer">
    <HTML>
      <H1><xsl:value-of select="title"/></H1>
      <P><xsl:value-of select="summary"/></P>
      <P>
        <xsl:for-each select="bands/band">
          <xsl:if test="position() &gt; 1">; </xsl:if>
          <xsl:value-of select="name"/>: <xsl:value-of select="description"/>
          <xsl:if test="type != ''"> (<xsl:value-of select="type"/>)</xsl:if>
        </xsl:for-each>
      </P>
      <TABLE>
        <xsl:for-each select="bands/band">
          <TR><TD><xsl:value-of select="name"/></TD><TD><xsl:value-of select="description"/></TD><TD><xsl:value-of select="type"/></TD><TD><xsl:value-of select="min"/></TD><TD><xsl:value-of select="max"/></TD><TD><xsl:value-of select="nodata"/></TD></TR>
        </xsl:for-each>
      </TABLE>
      <P><xsl:value-of select="statement"/></P>
      <OL>
        <xsl:for-each select="processes/process">
          <LI><xsl:value-of select="history"/> (<xsl:value-of select="year"/>)</LI>
        </xsl:for-each>
      </OL>
      <xsl:for-each select="joins/table">
        <H2><xsl:value-of select="@name"/></H2>
        <xsl:for-each select="field"><P><xsl:value-of select="@name"/>: <xsl:value-of select="@type"/></P></xsl:for-each>
      </xsl:for-each>
    </HTML>
  </xsl:template>
</xsl:stylesheet>

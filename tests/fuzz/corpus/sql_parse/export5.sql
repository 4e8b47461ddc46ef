INSERT INTO dm.MappingTable VALUES(1056,'idxTable_dm','disk',20);
INSERT INTO dm.MappingFields VALUES(1056,1,'tableId','ushort',null);
INSERT INTO dm.MappingFields VALUES(1056,2,'idxName','string(32)',null);
INSERT INTO dm.MappingFields VALUES(1056,3,'indices','string(200)',null);
DROP TABLE dm.idxTable_dm;
CREATE TABLE dm.idxTable_dm(
  [tableId] INT,
  [idxName] VARCHAR(32),
  [indices] VARCHAR(200)
);

INSERT INTO dm.idxTable_dm VALUES(
1025,'ab','u');
INSERT INTO dm.idxTable_dm VALUES(
1025,'abc','u,sh');

COMMIT;
